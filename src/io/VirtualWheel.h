#pragma once
// A wheel in software: lets Rimtor run and be tested without hardware. It accepts every call,
// records the magnitudes it receives, and can be told to fail the way real wheels and drivers do.
#include "io/FfbDevice.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Fixed, so that a user can put it in config.ini as last_device_guid.
inline constexpr Guid kVirtualWheelGuid{0x52494D54, 0x5649, 0x5254, {0x57, 0x48, 0x45, 0x45, 0x4C, 0x00, 0x00, 0x01}};
inline constexpr const char* kVirtualWheelName = "Virtual Wheel (no hardware)";

class VirtualWheel {
public:
    enum class Op : int {
        CreateDevice,
        SetDataFormat,
        CooperativeExclusive,
        CooperativeShared,
        Acquire,
        CreateEffect,
        StartEffect,
        SetMagnitude,
        Count
    };

    // `op` returns `code` for its next `times` calls; a negative `times` means until cleared.
    void Fail(Op op, DiResult code, int times = -1);
    void ClearFailures();

    // The USB id the wheel is listed with (tests of what a known base brings); unknown by default.
    void SetUsbId(UsbId id) { m_usbId.store(static_cast<uint32_t>(id.vendor) << 16 | id.product); }
    UsbId GetUsbId() const {
        const uint32_t v = m_usbId.load();
        return UsbId{static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
    }

    // Another program takes the wheel: it is no longer acquired and every magnitude update fails
    // with `code` (access denied, not exclusively acquired, input lost) until it is acquired again.
    void TakeAway(DiResult code);

    // What the wheel has received.
    uint64_t MagnitudeCount() const { return m_magnitudeCount.load(); }
    int32_t LastMagnitude() const { return m_lastMagnitude.load(); }
    std::vector<int32_t> RecentMagnitudes() const;  // oldest first, at most kHistory
    int CallCount(Op op) const { return m_calls[Index(op)].load(); }
    ConstantForceParams LastEffectParams() const;

    bool IsOpen() const { return m_open.load(); }
    bool IsAcquired() const { return m_acquired.load(); }
    bool IsPlaying() const { return m_playing.load(); }
    uint32_t CooperativeFlags() const { return m_coopFlags.load(); }

    static constexpr size_t kHistory = 4096;

    // Used by the wheel's device and effect objects.
    DiResult Enter(Op op);  // counts the call; the injected failure, or kOk
    void SetOpen(bool open);
    DiResult SetCooperative(uint32_t flags);
    DiResult DoAcquire();
    DiResult DoUnacquire();
    DiResult DoCreateEffect(const ConstantForceParams& params);
    void DestroyEffect();
    DiResult DoStart();
    void DoStop();
    DiResult DoSetMagnitude(int32_t magnitude);

private:
    static int Index(Op op) { return static_cast<int>(op); }

    struct Failure {
        std::atomic<DiResult> code{di::kOk};
        std::atomic<int> remaining{0};
    };
    std::array<Failure, static_cast<size_t>(Op::Count)> m_failures;
    std::array<std::atomic<int>, static_cast<size_t>(Op::Count)> m_calls{};

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_acquired{false};
    std::atomic<bool> m_playing{false};
    std::atomic<uint32_t> m_coopFlags{0};
    std::atomic<DiResult> m_takenAway{di::kOk};
    std::atomic<uint32_t> m_usbId{0};

    std::atomic<uint64_t> m_magnitudeCount{0};
    std::atomic<int32_t> m_lastMagnitude{0};
    std::array<std::atomic<int32_t>, kHistory> m_history{};

    mutable std::mutex m_paramsMutex;  // creation path only, never on an update
    ConstantForceParams m_params;
};

// Lists the one virtual wheel and opens it by its GUID.
class VirtualWheelBackend final : public IFfbBackend {
public:
    explicit VirtualWheelBackend(std::shared_ptr<VirtualWheel> wheel) : m_wheel(std::move(wheel)) {}
    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override;
    DiResult CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) override;

private:
    std::shared_ptr<VirtualWheel> m_wheel;
};
