/*
 * Simulates a force-feedback wheel in memory, behind the same interfaces as real hardware. The
 * backend, device and effect objects hold no state of their own: they share one VirtualWheel,
 * which keeps the acquired, playing and cooperative state and a ring of recent magnitudes. Most
 * calls first pass through Enter, which counts them and may return a failure set up with Fail;
 * only then does the matching wheel method act. As with DirectInput, the cooperative level is set
 * before Acquire, and starting or changing the force needs an acquired device.
 */
#include "io/VirtualWheel.h"

namespace {

class VirtualEffect final : public IFfbEffect {
public:
    explicit VirtualEffect(std::shared_ptr<VirtualWheel> wheel) : m_wheel(std::move(wheel)) {}
    // The shared pointer keeps the wheel alive for this call even if the device and backend are
    // gone.
    ~VirtualEffect() override { m_wheel->DestroyEffect(); }

    DiResult Start(uint32_t, uint32_t) override {
        DiResult rc = m_wheel->Enter(VirtualWheel::Op::StartEffect);
        return DiFailed(rc) ? rc : m_wheel->DoStart();
    }
    DiResult Stop() override {
        // Stop and Unload bypass Enter, so they are not counted and cannot be made to fail.
        m_wheel->DoStop();
        return di::kOk;
    }
    DiResult Unload() override {
        m_wheel->DoStop();
        return di::kOk;
    }
    DiResult SetMagnitude(int32_t magnitude) override {
        DiResult rc = m_wheel->Enter(VirtualWheel::Op::SetMagnitude);
        return DiFailed(rc) ? rc : m_wheel->DoSetMagnitude(magnitude);
    }

private:
    std::shared_ptr<VirtualWheel> m_wheel;
};

class VirtualDevice final : public IFfbDevice {
public:
    explicit VirtualDevice(std::shared_ptr<VirtualWheel> wheel) : m_wheel(std::move(wheel)) { m_wheel->SetOpen(true); }
    // Closing also drops the acquisition and the cooperative flags, so the next device starts
    // fresh.
    ~VirtualDevice() override { m_wheel->SetOpen(false); }

    DiResult SetDataFormat() override {
        DiResult rc = m_wheel->Enter(VirtualWheel::Op::SetDataFormat);
        if (DiFailed(rc)) return rc;
        return m_wheel->IsAcquired() ? di::kAcquired : di::kOk;
    }
    DiResult SetCooperativeLevel(WindowHandle, uint32_t flags) override {
        DiResult rc = m_wheel->Enter((flags & di::kCoopExclusive) ? VirtualWheel::Op::CooperativeExclusive
                                                                  : VirtualWheel::Op::CooperativeShared);
        return DiFailed(rc) ? rc : m_wheel->SetCooperative(flags);
    }
    DiResult Acquire() override {
        DiResult rc = m_wheel->Enter(VirtualWheel::Op::Acquire);
        return DiFailed(rc) ? rc : m_wheel->DoAcquire();
    }
    DiResult Unacquire() override { return m_wheel->DoUnacquire(); }
    DiResult CreateConstantForce(const ConstantForceParams& params, std::unique_ptr<IFfbEffect>* effect) override {
        DiResult rc = m_wheel->Enter(VirtualWheel::Op::CreateEffect);
        if (DiFailed(rc)) return rc;
        rc = m_wheel->DoCreateEffect(params);
        // The caller's pointer is left untouched on failure.
        if (DiSucceeded(rc)) *effect = std::make_unique<VirtualEffect>(m_wheel);
        return rc;
    }

private:
    std::shared_ptr<VirtualWheel> m_wheel;
};

}  // namespace

void VirtualWheel::Fail(Op op, DiResult code, int times) {
    Failure& f = m_failures[Index(op)];
    f.code.store(code);
    // Stored after the code, so a call that sees the new count also sees its code. Any negative
    // count becomes -1, which Enter never counts down: the failure lasts until it is replaced or
    // cleared.
    f.remaining.store(times < 0 ? -1 : times);
}

void VirtualWheel::ClearFailures() {
    for (Failure& f : m_failures) f.remaining.store(0);
    // The wheel stays unacquired after a TakeAway; only Acquire brings it back.
    m_takenAway.store(di::kOk);
}

void VirtualWheel::TakeAway(DiResult code) {
    m_acquired.store(false);
    m_takenAway.store(code);
}

std::vector<int32_t> VirtualWheel::RecentMagnitudes() const {
    uint64_t count = m_magnitudeCount.load();
    // Once the ring has wrapped, the oldest kept entry is count - kHistory: with kHistory + 5
    // writes, reading starts at number 5, in slot 5.
    uint64_t first = count > kHistory ? count - kHistory : 0;
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(count - first));
    for (uint64_t i = first; i < count; ++i) out.push_back(m_history[i % kHistory].load());
    return out;
}

ConstantForceParams VirtualWheel::LastEffectParams() const {
    std::lock_guard<std::mutex> lock(m_paramsMutex);
    return m_params;
}

// Counts the call even when it is then refused. With a count of 2, two calls return the code and
// the third goes through.
DiResult VirtualWheel::Enter(Op op) {
    m_calls[Index(op)].fetch_add(1);
    Failure& f = m_failures[Index(op)];
    int remaining = f.remaining.load();
    if (remaining == 0) return di::kOk;
    if (remaining > 0) f.remaining.store(remaining - 1);
    return f.code.load();
}

void VirtualWheel::SetOpen(bool open) {
    m_open.store(open);
    if (!open) {
        m_acquired.store(false);
        m_coopFlags.store(0);
    }
}

DiResult VirtualWheel::SetCooperative(uint32_t flags) {
    // The level cannot change while the wheel is acquired; the old flags stay.
    if (m_acquired.load()) return di::kAcquired;
    m_coopFlags.store(flags);
    return di::kOk;
}

DiResult VirtualWheel::DoAcquire() {
    // Acquiring ends a TakeAway, so magnitudes are accepted again.
    m_takenAway.store(di::kOk);
    return m_acquired.exchange(true) ? di::kFalse : di::kOk;
}

DiResult VirtualWheel::DoUnacquire() { return m_acquired.exchange(false) ? di::kOk : di::kFalse; }

DiResult VirtualWheel::DoCreateEffect(const ConstantForceParams& params) {
    {
        std::lock_guard<std::mutex> lock(m_paramsMutex);
        m_params = params;
    }
    m_playing.store(false);
    return di::kOk;
}

void VirtualWheel::DestroyEffect() { m_playing.store(false); }

DiResult VirtualWheel::DoStart() {
    if (!m_acquired.load()) return di::kNotAcquired;
    m_playing.store(true);
    return di::kOk;
}

void VirtualWheel::DoStop() { m_playing.store(false); }

DiResult VirtualWheel::DoSetMagnitude(int32_t magnitude) {
    // Checked before m_acquired, which TakeAway clears too: the caller gets the code given there
    // and not just kNotAcquired.
    DiResult taken = m_takenAway.load();
    if (DiFailed(taken)) return taken;
    if (!m_acquired.load()) return di::kNotAcquired;
    uint64_t n = m_magnitudeCount.load(std::memory_order_relaxed);
    m_history[n % kHistory].store(magnitude, std::memory_order_relaxed);
    m_lastMagnitude.store(magnitude, std::memory_order_relaxed);
    // Published last with release order, so a reader that loads the new count finds the magnitude
    // already in its slot.
    m_magnitudeCount.store(n + 1, std::memory_order_release);
    return di::kOk;
}

DiResult VirtualWheelBackend::EnumDevices(std::vector<DeviceInfo>* devices) {
    devices->push_back(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName, m_wheel->GetUsbId()});
    return di::kOk;
}

DiResult VirtualWheelBackend::CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) {
    // Tested before Enter, so a foreign GUID is not counted and uses up no planned failure.
    if (guid != kVirtualWheelGuid) return di::kDeviceNotRegistered;
    DiResult rc = m_wheel->Enter(VirtualWheel::Op::CreateDevice);
    if (DiFailed(rc)) return rc;
    *device = std::make_unique<VirtualDevice>(m_wheel);
    return di::kOk;
}
