// The wheel's buttons on Linux: the key events of its event node, read on a file of this
// source's own, opened read-only and never grabbed, so the game still gets every event.
#include "io/ButtonSource.h"
#include "io/EvdevBackend.h"
#include "io/EvdevButtons.h"
#include "io/RememberedWheel.h"

#include <fcntl.h>
#include <linux/input.h>
#include <cerrno>
#include <cstdio>

EvdevButtonSource::EvdevButtonSource(std::shared_ptr<IEvdevSys> sys) : m_sys(std::move(sys)) {}

EvdevButtonSource::~EvdevButtonSource() { Close(); }

bool EvdevButtonSource::Open(const Guid& wheel) {
    Close();
    const std::vector<EvdevWheelNode> nodes = ListEvdevWheels(*m_sys);
    std::vector<DeviceInfo> devices;
    devices.reserve(nodes.size());
    for (const EvdevWheelNode& n : nodes) devices.push_back(n.info);
    const RememberedMatch match = FindRememberedWheel(devices, wheel);
    if (match.index < 0) return false;
    const int fd = m_sys->Open(nodes[static_cast<size_t>(match.index)].path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    m_fd = fd;
    m_dropping = false;
    return true;
}

void EvdevButtonSource::Close() {
    if (m_fd < 0) return;
    m_sys->Close(m_fd);
    m_fd = -1;
}

int EvdevButtonSource::Read(int timeoutMs, uint32_t* codes, int max) {
    if (m_fd < 0) return -1;
    const int ready = m_sys->WaitReadable(m_fd, timeoutMs);
    if (ready < 0) {
        Close();
        return -1;
    }
    if (ready == 0) return 0;
    int count = 0;
    input_event events[64];
    for (;;) {
        const ssize_t r = m_sys->Read(m_fd, events, sizeof(events));
        if (r == -EAGAIN || r == -EINTR || r == 0) break;
        if (r < 0) {
            // ENODEV: unplugged. The node's number may differ when it comes back.
            Close();
            return -1;
        }
        const size_t n = static_cast<size_t>(r) / sizeof(input_event);
        for (size_t i = 0; i < n; ++i) {
            const input_event& ev = events[i];
            if (IsPress(ev.type, ev.code, ev.value) && count < max) codes[count++] = ev.code;
        }
        if (n < sizeof(events) / sizeof(events[0])) break;
    }
    return count;
}

bool EvdevButtonSource::IsPress(uint16_t type, uint16_t code, int32_t value) {
    if (type == EV_SYN) {
        // After an overflow the kernel's queue lost events up to the next report: a press seen
        // there may be half of what happened, so none counts.
        if (code == SYN_DROPPED)
            m_dropping = true;
        else if (code == SYN_REPORT)
            m_dropping = false;
        return false;
    }
    // 1: down. 2 is the kernel's auto-repeat while held, 0 the release.
    return type == EV_KEY && value == 1 && !m_dropping;
}

std::string ButtonName(uint32_t code) {
    char buf[32];
    // Joystick buttons 1-16 and 17 on, as the kernel's HID input maps a wheel's buttons.
    if (code >= BTN_JOYSTICK && code < BTN_JOYSTICK + 16) {
        std::snprintf(buf, sizeof buf, "Button %u", code - BTN_JOYSTICK + 1);
    } else if (code >= BTN_TRIGGER_HAPPY && code <= BTN_TRIGGER_HAPPY40) {
        std::snprintf(buf, sizeof buf, "Button %u", code - BTN_TRIGGER_HAPPY + 17);
    } else {
        std::snprintf(buf, sizeof buf, "Key 0x%03x", code);
    }
    return buf;
}

std::unique_ptr<IButtonSource> CreatePlatformButtonSource(WindowHandle) {
    return std::make_unique<EvdevButtonSource>(std::shared_ptr<IEvdevSys>(CreateKernelEvdevSys()));
}
