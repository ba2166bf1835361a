#pragma once
// The one path to the steering wheel: lists force-feedback wheels, opens the chosen one (exclusively
// where possible), plays one endless constant-force effect on it and from then on only changes that
// effect's magnitude. Reports device failures with readable texts, notices when the game has taken
// the wheel away and takes it back on its own.
//
// Threads: UpdateForce runs on the force loop; selection, release and enumeration on the GUI thread;
// Init and Shutdown on the main thread while the force loop is not running; recovery after a failed
// update (re-acquire, restart the effect) on a worker of its own. One mutex covers the device
// objects; UpdateForce only try-locks it, so a slow device open or recovery never makes the 1 kHz
// loop wait: that tick sends nothing and the next one catches up.
#include "io/DiResult.h"
#include "io/FfbDevice.h"
#include "io/Guid.h"
#include "io/RecoveryWorker.h"
#include "io/TickClock.h"
#include "io/UpdatePacer.h"
#include "io/VirtualWheel.h"
#include "io/WheelOutput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WheelTrace;

class DirectInputFFB final : public IWheelOutput {
public:
    using BackendFactory = std::function<std::unique_ptr<IFfbBackend>()>;

    // This platform's wheels plus the virtual wheel, on `clock` (the program's: SteadyTickClock).
    static std::unique_ptr<DirectInputFFB> ForThisPlatform(ITickClock& clock);

    // An instance over another backend and clock (tests, tools). `virtualWheel` is only handed
    // back by GetVirtualWheel.
    DirectInputFFB(BackendFactory factory, ITickClock& clock, std::shared_ptr<VirtualWheel> virtualWheel = nullptr);
    ~DirectInputFFB() override;
    DirectInputFFB(const DirectInputFFB&) = delete;
    DirectInputFFB& operator=(const DirectInputFFB&) = delete;

    bool Init(WindowHandle window);
    std::vector<DeviceInfo> EnumerateDevices();
    // True when the device is open and its effect is playing.
    bool SelectDevice(const DeviceInfo& device);
    // Start-up without a window: enumerate and select the device whose GUID text is `guidText`
    // (config.ini's last_device_guid), as the window does on its first frame. False when the text
    // is empty, no attached device has that GUID, or the selection fails.
    bool SelectDeviceByGuidString(const std::string& guidText);
    void ReleaseDevice();
    // `force` is normalised to -1..1. True when a new magnitude was handed to the effect,
    // successfully or not; false when nothing was sent. Called every loop tick: the wheel gets the
    // newest magnitude at most as often as its driver takes updates (UpdatePacer).
    bool UpdateForce(double force) override;
    // The rate applies from the next update, the gain choice from the next selection.
    void UseWheelSettings(int updateRateHz, bool writeGain) override;
    // "<wheel> (<vid>:<pid>) on <driver>, kernel <release>: updates at <N>/s" for the selected
    // wheel (GUI thread); empty when none is selected.
    std::string WheelLine();
    // Updates a second the selected wheel gets now.
    int UpdateRate();
    // The wheel the last successful selection opened, as it was listed (its USB id included); an
    // all-zero GUID while none is open. Never waits on the device's mutex.
    DeviceInfo SelectedDevice() const;
    // Moves with every selection and release: a caller looks at SelectedDevice again only then.
    uint32_t SelectionCount() const { return m_selections.load(std::memory_order_acquire); }
    void Shutdown();

    bool IsActive() const { return m_active.load(std::memory_order_acquire); }
    // Lock-free, for the status line: the result of the last failed force update while the
    // device has not taken one since (kOk when the last one went through).
    DiResult LastUpdateFailure() const { return m_updateFailure.load(std::memory_order_relaxed); }
    // Input devices the last enumeration could not open (permission denied).
    int DeniedDevices();
    bool IsExclusive() const { return m_exclusive.load(std::memory_order_acquire); }

    static std::string GuidToString(const Guid& guid);
    static Guid StringToGuid(const std::string& text);
    static const char* ErrorText(DiResult code);

    // Until a recovery asked for by a failed update has run (tests).
    void WaitForRecovery();

    // The virtual wheel this instance lists last (null when constructed without one).
    VirtualWheel* GetVirtualWheel() { return m_virtualWheel.get(); }

    // Every magnitude a device accepts also goes to `trace` (null: none), stamped when it was
    // handed over. Detach before the trace ends.
    void SetTrace(WheelTrace* trace) { m_trace.store(trace, std::memory_order_release); }

private:
    void ReleaseDeviceLocked();
    std::string WheelLineLocked() const;
    int RateLocked() const;
    void HandleUpdateFailure(DiResult rc);
    void RecoverDevice();  // on the recovery worker

    std::mutex m_mutex;
    BackendFactory m_factory;
    ITickClock& m_clock;
    std::shared_ptr<VirtualWheel> m_virtualWheel;

    std::unique_ptr<IFfbBackend> m_directInput;
    std::unique_ptr<IFfbDevice> m_device;
    std::unique_ptr<IFfbEffect> m_effect;
    WindowHandle m_window = nullptr;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_exclusive{false};
    std::atomic<DiResult> m_updateFailure{0};
    std::atomic<WheelTrace*> m_trace{nullptr};
    // Outside the valid range, so that the first update is always sent.
    int32_t m_lastMagnitude = -999999;
    UpdatePacer m_pacer;
    WheelDriverFacts m_driverFacts;
    std::atomic<int> m_rateSetting{0};
    std::atomic<bool> m_writeGain{false};
    bool m_reuploadLogged = false;
    mutable std::mutex m_selectedMutex;  // m_selected alone
    DeviceInfo m_selected;
    std::atomic<uint32_t> m_selections{0};

    // Throttles, shared by every device for the life of the instance.
    uint32_t m_lastErrorReportMs = 0;
    uint32_t m_lastRecoveryAttemptMs = 0;
    uint32_t m_lastRecoveryMessageMs = 0;
    bool m_promotionBannerShown = false;

    // What the last failed update asks the worker to recover from, and when.
    std::atomic<DiResult> m_recoveryRc{0};
    std::atomic<uint32_t> m_recoveryAtMs{0};
    // Last member: its thread stops before anything it uses goes.
    std::unique_ptr<RecoveryWorker> m_recovery;
};
