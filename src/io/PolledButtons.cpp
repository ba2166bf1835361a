/*
 * Turns polled button states into press events for one wheel at a time. Open finds the remembered
 * wheel, sets up a pad and makes it current only once the setup has succeeded; each Read then
 * waits, polls and compares the state with the one kept from the read before. Read returns the
 * number of codes written, 0 when there is nothing to report, or -1 once the pad is closed and
 * Open is needed again.
 */
#include "io/PolledButtons.h"

#include "io/RememberedWheel.h"

#include <chrono>
#include <cstring>
#include <thread>

PolledButtonSource::PolledButtonSource(std::unique_ptr<IButtonPadBackend> backend, WindowHandle window, WaitFn wait)
    : m_backend(std::move(backend)), m_window(window), m_wait(std::move(wait)) {
    if (!m_wait) m_wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

PolledButtonSource::~PolledButtonSource() { Close(); }

bool PolledButtonSource::Open(const Guid& wheel) {
    Close();
    if (!m_backend) return false;
    std::vector<DeviceInfo> devices;
    if (DiFailed(m_backend->EnumDevices(&devices))) return false;
    const RememberedMatch match = FindRememberedWheel(devices, wheel);
    if (match.index < 0) return false;
    std::unique_ptr<IButtonPad> pad;
    if (DiFailed(m_backend->CreatePad(devices[static_cast<size_t>(match.index)].guid, &pad)) || !pad) return false;
    if (DiFailed(pad->SetDataFormat())) return false;
    // Shared and in the background: the game keeps the wheel and its focus.
    if (DiFailed(pad->SetCooperativeLevel(m_window, di::kCoopNonExclusive | di::kCoopBackground))) return false;
    pad->Acquire();  // a refusal now is retried at each poll
    m_pad = std::move(pad);
    // The first good poll only fills m_previous, so the state left from an earlier wheel is never
    // compared.
    m_haveBaseline = false;
    m_failures = 0;
    return true;
}

void PolledButtonSource::Close() {
    if (!m_pad) return;
    m_pad->Unacquire();
    m_pad.reset();
}

int PolledButtonSource::Read(int timeoutMs, uint32_t* codes, int max) {
    if (!m_pad) return -1;
    m_wait(timeoutMs);
    uint8_t now[kPadButtons] = {};
    DiResult rc = m_pad->Poll();
    if (DiSucceeded(rc)) rc = m_pad->GetButtons(now);
    if (rc == di::kInputLost || rc == di::kNotAcquired) {
        // Lost to a focus or device change: take it back, read at the next poll.
        rc = m_pad->Acquire();
        // m_previous is kept: a button held throughout the loss is not reported again.
        if (DiSucceeded(rc)) {
            m_failures = 0;
            return 0;
        }
    }
    if (DiFailed(rc)) {
        // An unplugged device closes at once; other failures close on the 20th in a row, since a
        // good poll or re-acquire resets the count.
        if (rc == di::kUnplugged || ++m_failures >= kFailuresBeforeGone) {
            Close();
            return -1;
        }
        return 0;
    }
    m_failures = 0;
    int count = 0;
    if (m_haveBaseline) {
        for (int i = 0; i < kPadButtons; ++i) {
            const bool down = (now[i] & 0x80) != 0;
            const bool wasDown = (m_previous[i] & 0x80) != 0;
            if (down && !wasDown && count < max) codes[count++] = static_cast<uint32_t>(i);
        }
    }
    std::memcpy(m_previous, now, sizeof(now));
    m_haveBaseline = true;
    return count;
}
