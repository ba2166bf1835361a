/*
 * Opens one wheel at a time, keeps a constant-force effect playing on it and turns each force
 * value into a new magnitude for that effect. Init builds the backend, SelectDevice opens a wheel
 * and sets m_active last, and UpdateForce does nothing until that flag is set. A failed update is
 * logged and passed to the recovery worker, which re-acquires the wheel and restarts the effect
 * under the same m_mutex. Methods ending in Locked, and HandleUpdateFailure, expect the caller to
 * hold that mutex already. Atomics and the small m_selectedMutex let status readers avoid waiting
 * for a slow device call.
 */
#include "io/DirectInputFFB.h"

#include "base/Clock.h"
#include "io/DeviceDirectory.h"
#include "io/DiErrorText.h"
#include "io/DriverFamily.h"
#include "io/RememberedWheel.h"
#include "io/WheelModeText.h"
#include "io/WheelTrace.h"
#include "logging/Logger.h"

#include <cmath>
#include <cstdio>

namespace {

// Background access keeps the wheel acquired while another window, such as the game's, has the
// focus.
constexpr uint32_t kExclusiveBackground = di::kCoopExclusive | di::kCoopBackground;
constexpr uint32_t kSharedBackground = di::kCoopNonExclusive | di::kCoopBackground;

constexpr uint32_t kErrorReportIntervalMs = 1000;
constexpr uint32_t kRecoveryIntervalMs = 2000;
constexpr uint32_t kRecoveryMessageIntervalMs = 5000;

// One log line each: the log escapes line breaks inside a line.
constexpr const char* kPromotionBanner[] = {
    "",
    "========================================",
    "[SUCCESS] Dynamic Promotion Active!",
    "Rimtor has successfully recovered exclusive",
    "control after detecting a conflict.",
    "This feature will continue to protect your",
    "FFB experience automatically.",
    "========================================",
};

// Device units: 1/10000 of full scale, truncated toward zero.
int32_t ToMagnitude(double force) {
    // The finite check comes first because NaN passes both clamps and its cast to an integer is
    // undefined. Infinity becomes 0 too, not full force. For example 1.7 gives 10000, and 0.12345
    // gives 1234.
    if (!std::isfinite(force) || std::fabs(force) < 0.00001) force = 0.0;
    if (force > 1.0) force = 1.0;
    if (force < -1.0) force = -1.0;
    return static_cast<int32_t>(force * 10000.0);
}

}  // namespace

std::unique_ptr<DirectInputFFB> DirectInputFFB::ForThisPlatform(ITickClock& clock) {
    auto wheel = std::make_shared<VirtualWheel>();
    // The lambda and the instance share one VirtualWheel, so the wheel the directory receives is
    // the one GetVirtualWheel returns, also after a Shutdown and a second Init.
    return std::make_unique<DirectInputFFB>(
        [wheel] { return std::make_unique<DeviceDirectory>(CreatePlatformFfbBackend(), wheel); }, clock, wheel);
}

DirectInputFFB::DirectInputFFB(BackendFactory factory, ITickClock& clock, std::shared_ptr<VirtualWheel> virtualWheel)
    : m_factory(std::move(factory)),
      m_clock(clock),
      m_virtualWheel(std::move(virtualWheel)),
      m_recovery(std::make_unique<RecoveryWorker>([this] { RecoverDevice(); })) {}

DirectInputFFB::~DirectInputFFB() {
    // The same as Shutdown, unless that already ran (no second "released" line at exit).
    bool holding;
    {
        // The inner scope drops the lock before Shutdown takes it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        holding = m_directInput || m_device || m_effect;
    }
    if (holding) Shutdown();
}

bool DirectInputFFB::Init(WindowHandle window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept for later: both the selection and the recovery pass this window to SetCooperativeLevel.
    m_window = window;
    m_directInput = m_factory ? m_factory() : nullptr;
    if (!m_directInput) {
        Logger::Instance().LogFile("[DI] Failed to create DirectInput8 interface.");
        return false;
    }
    Logger::Instance().LogFile("[DI] Initialized.");
    return true;
}

std::vector<DeviceInfo> DirectInputFFB::EnumerateDevices() {
    std::vector<DeviceInfo> devices;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The result code is dropped, so an empty list can mean no wheels, a failed enumeration or no
    // backend.
    if (m_directInput) m_directInput->EnumDevices(&devices);
    return devices;
}

// Holds m_mutex for the whole open, so force ticks meanwhile fail their try-lock and send nothing.
// The steps depend on each other: data format, cooperative level, acquire, effect. An early return
// leaves m_active false, which keeps UpdateForce away from a half-opened device.
bool DirectInputFFB::SelectDevice(const DeviceInfo& info) {
    Logger& log = Logger::Instance();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_directInput) return false;
    // The previous wheel goes first, so a failed selection leaves none active instead of falling
    // back to the old one.
    ReleaseDeviceLocked();

    log.LogFile("[DI] Attempting to create device...");
    if (DiFailed(m_directInput->CreateDevice(info.guid, &m_device)) || !m_device) {
        m_device.reset();
        log.LogFile("[DI] Failed to create device.");
        return false;
    }

    m_device->AllowGainWrite(m_writeGain.load(std::memory_order_relaxed));
    m_driverFacts = m_device->DriverFacts();
    // Without a summary from the driver the listed name stands in, since WheelLineLocked returns
    // nothing for an empty summary.
    if (m_driverFacts.summary.empty()) m_driverFacts.summary = info.name;
    m_pacer.Restart();
    m_reuploadLogged = false;
    log.LogFile("[DI] Setting Data Format...");
    if (DiFailed(m_device->SetDataFormat())) {
        // The device stays held until the next release.
        log.LogFile("[DI] Failed to set data format.");
        return false;
    }

    m_exclusive.store(false);
    log.LogFile("[DI] Attempting to set Cooperative Level (Exclusive | Background)...");
    // Set before Acquire because DirectInput refuses to change the cooperative level of an
    // acquired device. A refused exclusive level is retried as shared, and only a second refusal
    // ends the selection.
    DiResult rc = m_device->SetCooperativeLevel(m_window, kExclusiveBackground);
    if (DiSucceeded(rc)) {
        m_exclusive.store(true);
        log.LogFile("[DI] Cooperative Level set to EXCLUSIVE.");
    } else {
        log.LogFile("[DI] Exclusive mode failed (Error: 0x%08X). Retrying in Non-Exclusive mode...",
                    static_cast<unsigned>(rc));
        if (DiFailed(m_device->SetCooperativeLevel(m_window, kSharedBackground))) {
            log.LogFile("[DI] Failed to set cooperative level (Non-Exclusive failed too).");
            return false;
        }
        log.LogFile("[DI] Cooperative Level set to NON-EXCLUSIVE.");
    }

    log.LogFile("[DI] Acquiring device...");
    if (DiFailed(m_device->Acquire())) {
        // Not fatal: the recovery in UpdateForce acquires later.
        log.LogFile("[DI] Failed to acquire device.");
    } else {
        log.LogFile("[DI] Device Acquired in %s mode.", m_exclusive.load() ? "EXCLUSIVE" : "NON-EXCLUSIVE");
    }

    // The effect is endless and starts at magnitude 0, so the wheel gets no force from it until an
    // update changes the magnitude.
    ConstantForceParams params;
    params.flags = 0x12;
    params.duration = 0xFFFFFFFF;
    params.samplePeriod = 0;
    params.gain = 10000;
    params.triggerButton = 0xFFFFFFFF;
    params.triggerRepeatInterval = 0;
    params.axisOffset = 0;
    params.direction = 0;
    params.startDelay = 0;
    params.magnitude = 0;
    if (DiFailed(m_device->CreateConstantForce(params, &m_effect)) || !m_effect) {
        m_effect.reset();
        log.LogFile("[DI] Failed to create Constant Force effect.");
        return false;
    }

    m_effect->Start(1, 0);
    // Set only once the effect exists and was started; the release store pairs with the acquire
    // load in UpdateForce.
    m_active.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> selected(m_selectedMutex);
        m_selected = info;
    }
    // Raised after m_selected is written, so a reader that sees the new count also finds the new
    // wheel. A successful selection moves the count twice, once in the release above and once
    // here.
    m_selections.fetch_add(1, std::memory_order_acq_rel);
    log.LogFile("[DI] SUCCESS: Physical Device fully initialized and FFB Effect created.");
    log.LogFile("[Wheel] %s", WheelLineLocked().c_str());
    if (!m_driverFacts.note.empty()) log.LogFile("[Wheel] Fallback on: %s.", m_driverFacts.note.c_str());
    return true;
}

bool DirectInputFFB::SelectDeviceByGuidString(const std::string& guidText) {
    if (guidText.empty()) return false;
    // The leading :: picks the free function over the static member of the same name.
    const Guid wanted = ::StringToGuid(guidText);
    // m_mutex must not be held here: EnumerateDevices and SelectDevice each lock it themselves.
    const std::vector<DeviceInfo> devices = EnumerateDevices();
    const int found = PickRememberedWheel(devices, wanted);
    if (found >= 0) return SelectDevice(devices[static_cast<size_t>(found)]);
    Logger::Instance().LogFile("[DI] No attached device has the GUID %s (last_device_guid).", guidText.c_str());
    return false;
}

DeviceInfo DirectInputFFB::SelectedDevice() const {
    std::lock_guard<std::mutex> selected(m_selectedMutex);
    return m_selected;
}

int DirectInputFFB::DeniedDevices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_directInput ? m_directInput->DeniedDevices() : 0;
}

void DirectInputFFB::ReleaseDevice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseDeviceLocked();
}

// Needs m_mutex held. Also runs when nothing is open, and then still moves the selection count and
// writes the log line. The effect is stopped and dropped before the device it was created on.
void DirectInputFFB::ReleaseDeviceLocked() {
    // Cleared first so that a concurrent UpdateForce that has not yet try-locked backs off at once.
    m_active.store(false, std::memory_order_release);
    if (m_effect) {
        m_effect->Stop();
        m_effect->Unload();
        m_effect.reset();
    }
    if (m_device) {
        m_device->Unacquire();
        m_device.reset();
    }
    m_exclusive.store(false);
    m_updateFailure.store(di::kOk, std::memory_order_relaxed);
    m_driverFacts = WheelDriverFacts{};
    {
        std::lock_guard<std::mutex> selected(m_selectedMutex);
        m_selected = DeviceInfo{};
    }
    m_selections.fetch_add(1, std::memory_order_acq_rel);
    // m_lastMagnitude is kept: the change filter spans selections.
    Logger::Instance().LogFile("[DI] Device released by user.");
}

bool DirectInputFFB::UpdateForce(double force) {
    if (!m_active.load(std::memory_order_acquire)) return false;
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    // m_active is read again under the lock because a release may have finished between the first
    // check and the try-lock.
    if (!lock.owns_lock() || !m_active.load(std::memory_order_relaxed)) return false;

    const int32_t magnitude = ToMagnitude(force);
    const uint32_t now = m_clock.NowMs();
    const int rate = RateLocked();
    if (rate != m_pacer.Rate()) m_pacer.SetRate(rate);
    const bool send = m_pacer.Offer(magnitude, m_lastMagnitude, now);
    // Recorded before the device call and kept even if that call fails, so RecoverDevice can send
    // it later. A magnitude the pacer holds back is not recorded, so the next tick still compares
    // with the last one offered to the device.
    if (send) m_lastMagnitude = magnitude;
    if (!m_effect) return send;

    DiResult rc = di::kOk;
    if (send) {
        WheelTrace* trace = m_trace.load(std::memory_order_acquire);
        // Stamped before the call, so the trace shows the hand-over time and not when the driver
        // returned. The clock is read only while a trace is attached.
        const int64_t sentNs = trace ? rclock::SteadyNowNs() : 0;
        rc = m_effect->SetMagnitude(magnitude);
        if (trace && DiSucceeded(rc)) trace->Record(sentNs, magnitude);
    }
    // Whether or not this tick sent: an effect that must be restarted in time is, also while the
    // force changes every tick.
    if (DiSucceeded(rc)) rc = m_effect->KeepAlive(now);
    // Catches a failed KeepAlive as well as a failed SetMagnitude, so a tick that sent nothing can
    // also start a recovery.
    if (DiFailed(rc)) {
        m_updateFailure.store(rc, std::memory_order_relaxed);
        HandleUpdateFailure(rc);
    } else if (send && m_updateFailure.load(std::memory_order_relaxed) != di::kOk) {
        // Only a tick that sent a magnitude clears the failure; a successful KeepAlive alone does
        // not.
        m_updateFailure.store(di::kOk, std::memory_order_relaxed);
    }
    return send;
}

// Runs on the force loop with m_mutex held, so it makes no device calls: it logs, notes the
// failure and wakes the worker.
void DirectInputFFB::HandleUpdateFailure(DiResult rc) {
    Logger& log = Logger::Instance();
    const bool stolen = rc == di::kAccessDenied || rc == di::kNotExclusiveAcquired;
    if (stolen) m_exclusive.store(false);

    const uint32_t now = m_clock.NowMs();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x00000400 is 1280 ms, which is over the limit.
    if (now - m_lastErrorReportMs > kErrorReportIntervalMs) {
        log.LogFile("[DI ERROR] Failed to update force. Error: %s%s (0x%08X)", DiErrorText(rc),
                    stolen ? WheelTakenLogSuffix() : "", static_cast<unsigned>(rc));
        log.LogFile("           Active Window: [%s]", "Window Tracking Disabled");
        m_lastErrorReportMs = now;
    }

    // One request per interval at most: after an attempt at 10000 ms, a failure at 12000 is still
    // skipped and one at 12001 goes through.
    if (now - m_lastRecoveryAttemptMs <= kRecoveryIntervalMs) return;
    m_lastRecoveryAttemptMs = now;
    // Re-acquiring can take milliseconds: the worker does it while this thread keeps ticking
    // (its updates skip while the worker holds the device).
    m_recoveryRc.store(rc, std::memory_order_relaxed);
    // Code and time are stored before Request, so the worker finds them when it wakes.
    m_recoveryAtMs.store(now, std::memory_order_relaxed);
    m_recovery->Request();
}

// Takes the mutex with a full lock, unlike UpdateForce, because the worker can afford to wait for
// a release or selection to finish.
void DirectInputFFB::RecoverDevice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_device || !m_effect) return;  // released meanwhile
    Logger& log = Logger::Instance();
    const DiResult rc = m_recoveryRc.load(std::memory_order_relaxed);
    const uint32_t now = m_recoveryAtMs.load(std::memory_order_relaxed);

    // Only this code leads to a new try for the exclusive level. After kAccessDenied the wheel is
    // just re-acquired and m_exclusive stays false.
    const bool promote = rc == di::kNotExclusiveAcquired;
    bool exclusiveGranted = false;
    if (promote) {
        log.LogFile("[DI] Attempting to promote to Exclusive Mode...");
        // DirectInput does not accept a new cooperative level while the device is acquired.
        m_device->Unacquire();
        exclusiveGranted = DiSucceeded(m_device->SetCooperativeLevel(m_window, kExclusiveBackground));
    }
    // On failure the effect is left alone; a later failed update asks for another recovery once
    // the interval has passed.
    if (DiFailed(m_device->Acquire())) return;
    // The driver no longer knows the effect (a driver reset, an id gone stale): a new upload
    // instead of updating a dead id for ever.
    if (rc == di::kInvalidParam || rc == di::kFail) {
        if (!m_reuploadLogged) {
            m_reuploadLogged = true;
            log.LogFile("[DI RECOVERY] The driver refused the effect (%s): uploading it again.", DiErrorText(rc));
        }
        m_effect->Unload();
    }

    if (now - m_lastRecoveryMessageMs > kRecoveryMessageIntervalMs) {
        log.LogFile("[DI RECOVERY] Device re-acquired successfully. FFB motor restarted.");
        m_lastRecoveryMessageMs = now;
    }
    // Only a granted exclusive level counts as a promotion: a refused one leaves the wheel shared.
    if (promote && exclusiveGranted) {
        m_exclusive.store(true);
        if (!m_promotionBannerShown) {
            m_promotionBannerShown = true;
            for (const char* line : kPromotionBanner) log.LogFile("%s", line);
        }
    }
    m_effect->Start(1, 0);
    // The newest magnitude the loop wanted, not the one that failed.
    m_effect->SetMagnitude(m_lastMagnitude);
}

// Do not call with m_mutex held: the worker needs it to finish, so the wait would never end.
void DirectInputFFB::WaitForRecovery() { m_recovery->WaitIdle(); }

void DirectInputFFB::UseWheelSettings(int updateRateHz, bool writeGain) {
    // Plain atomics, so this never waits for a device call. UpdateForce reads the rate through
    // RateLocked, while SelectDevice reads the gain choice once per selection.
    m_rateSetting.store(updateRateHz, std::memory_order_relaxed);
    m_writeGain.store(writeGain, std::memory_order_relaxed);
}

int DirectInputFFB::RateLocked() const {
    // A positive setting wins over the driver's rate. Setting 0 with driver rate 250 gives 250,
    // setting 50 is raised to 100, and 0 for both gives 1000.
    return ChooseUpdateRate(m_rateSetting.load(std::memory_order_relaxed), m_driverFacts.updateRateHz);
}

std::string DirectInputFFB::WheelLineLocked() const {
    if (m_driverFacts.summary.empty()) return {};
    return m_driverFacts.summary + ": updates at " + std::to_string(RateLocked()) + "/s";
}

std::string DirectInputFFB::WheelLine() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return WheelLineLocked();
}

int DirectInputFFB::UpdateRate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return RateLocked();
}

// Releases the wheel before the backend that created it. Afterwards SelectDevice returns false
// until Init has run again, and a late recovery finds no device and returns.
void DirectInputFFB::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseDeviceLocked();
    m_directInput.reset();
}

// Without the leading :: these two wrappers would call themselves without end.
std::string DirectInputFFB::GuidToString(const Guid& guid) { return ::GuidToString(guid); }
Guid DirectInputFFB::StringToGuid(const std::string& text) { return ::StringToGuid(text); }
const char* DirectInputFFB::ErrorText(DiResult code) { return DiErrorText(code); }
