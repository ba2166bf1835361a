#include "io/EvdevBackend.h"

#include "base/DocPaths.h"
#include "logging/Logger.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>

// Direction convention: the wheel is one axis, and the kernel resolves an effect's direction onto
// it as sin(direction) (0x4000 = 90 degrees gives +1). A positive level at direction 0x4000 therefore
// pushes towards the axis' positive end, the same way a positive DirectInput magnitude on X does.
namespace {

constexpr uint16_t kDirectionPositiveX = 0x4000;
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK;
constexpr int kAutocenterOn = 0xFFFF;

constexpr size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;
constexpr size_t BitWords(size_t bits) { return (bits + kBitsPerLong - 1) / kBitsPerLong; }
bool TestBit(const unsigned long* words, size_t bit) { return (words[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL; }

struct WheelNode {
    std::string path;
    DeviceInfo info;
    bool hasGain = false;
    bool hasAutocenter = false;
};

// Cuts a UTF-8 text to at most `max` bytes and drops a character the cut has split.
std::string CutUtf8(const char* text, size_t max) {
    size_t n = strnlen(text, max);
    size_t lead = n;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n - (lead - 1) < need) n = lead - 1;
    }
    return std::string(text, n);
}

// A text the kernel copies without a terminator when it fills the buffer.
constexpr size_t kTextBuffer = kMaxDeviceNameBytes + 1;

std::string ReadText(IEvdevSys& sys, int fd, unsigned long request) {
    char buf[kTextBuffer] = {};
    if (sys.Ioctl(fd, request, buf) < 0) return {};
    buf[kTextBuffer - 1] = '\0';
    return CutUtf8(buf, kMaxDeviceNameBytes);
}

// Reads an open node; true when it plays constant forces.
bool ReadWheel(IEvdevSys& sys, int fd, WheelNode* node, input_id* id, std::string* uniq) {
    unsigned long evBits[BitWords(EV_MAX + 1)] = {};
    if (sys.Ioctl(fd, EVIOCGBIT(0, sizeof(evBits)), evBits) < 0 || !TestBit(evBits, EV_FF)) return false;
    unsigned long ffBits[BitWords(FF_MAX + 1)] = {};
    if (sys.Ioctl(fd, EVIOCGBIT(EV_FF, sizeof(ffBits)), ffBits) < 0 || !TestBit(ffBits, FF_CONSTANT)) return false;
    if (sys.Ioctl(fd, EVIOCGID, id) < 0) return false;
    node->hasGain = TestBit(ffBits, FF_GAIN);
    node->hasAutocenter = TestBit(ffBits, FF_AUTOCENTER);
    node->info.name = ReadText(sys, fd, EVIOCGNAME(kTextBuffer));
    *uniq = ReadText(sys, fd, EVIOCGUNIQ(kTextBuffer));
    return true;
}

struct ScanResult {
    std::vector<WheelNode> wheels;
    int denied = 0;
};

ScanResult Scan(IEvdevSys& sys) {
    ScanResult result;
    struct Key {
        input_id id;
        std::string uniq;
    };
    std::vector<Key> seen;
    for (const std::string& path : sys.ListEventNodes()) {
        int fd = sys.Open(path, kOpenFlags);
        if (fd < 0) {
            if (fd == -EACCES || fd == -EPERM) ++result.denied;
            continue;
        }
        WheelNode node;
        input_id id{};
        std::string uniq;
        bool wheel = ReadWheel(sys, fd, &node, &id, &uniq);
        sys.Close(fd);
        if (!wheel) continue;
        int duplicates = 0;
        for (const Key& k : seen) {
            if (std::memcmp(&k.id, &id, sizeof(id)) == 0 && k.uniq == uniq) ++duplicates;
        }
        seen.push_back(Key{id, uniq});
        node.path = path;
        node.info.guid = EvdevGuid(id.bustype, id.vendor, id.product, id.version, uniq, duplicates);
        result.wheels.push_back(std::move(node));
    }
    return result;
}

class EvdevDevice;

class EvdevEffect final : public IFfbEffect {
public:
    EvdevEffect(EvdevDevice* device, int32_t magnitude) : m_device(device), m_magnitude(magnitude) {}
    ~EvdevEffect() override;
    DiResult Start(uint32_t iterations, uint32_t flags) override;
    DiResult Stop() override;
    DiResult Unload() override;
    DiResult SetMagnitude(int32_t magnitude) override;

    EvdevDevice* m_device;
    int m_id = -1;  // the kernel's effect id; -1 while not uploaded
    int32_t m_magnitude;
    bool m_playing = false;
    int32_t m_iterations = 1;
};

class EvdevDevice final : public IFfbDevice {
public:
    EvdevDevice(std::shared_ptr<IEvdevSys> sys, EvdevGrabPolicy policy, WheelNode node, int fd)
        : m_sys(std::move(sys)), m_policy(policy), m_node(std::move(node)), m_fd(fd) {}

    ~EvdevDevice() override {
        if (m_acquired) Unacquire();
        for (EvdevEffect* e : m_effects) e->m_device = nullptr;
        CloseFd();
    }

    DiResult SetDataFormat() override { return m_acquired ? di::kAcquired : di::kOk; }

    DiResult SetCooperativeLevel(WindowHandle, uint32_t flags) override {
        if (m_acquired) return di::kAcquired;
        const bool exclusive = (flags & di::kCoopExclusive) != 0;
        if (m_fd >= 0) {
            if (exclusive) {
                DiResult rc = TakeGrab(false);
                if (DiFailed(rc)) return rc;
            } else {
                DropGrab();
            }
        }
        m_exclusive = exclusive;
        return di::kOk;
    }

    DiResult Acquire() override {
        if (m_acquired) return di::kFalse;
        if (m_fd < 0) {
            DiResult rc = Reconnect();
            if (DiFailed(rc)) return rc;
        }
        if (m_exclusive) {
            DiResult rc = TakeGrab(m_policy == EvdevGrabPolicy::Hold);
            if (DiFailed(rc)) return rc;
        }
        // Full gain, and no spring of the device's own fighting the computed force.
        if (m_node.hasGain) {
            DiResult rc = WriteEvent(FF_GAIN, 0xFFFF);
            if (DiFailed(rc)) return rc;
        }
        if (m_node.hasAutocenter) {
            DiResult rc = WriteEvent(FF_AUTOCENTER, 0);
            if (DiFailed(rc)) return rc;
        }
        m_acquired = true;
        for (EvdevEffect* e : m_effects) {
            DiResult rc = Upload(*e);
            if (DiSucceeded(rc) && e->m_playing) rc = WriteEvent(static_cast<uint16_t>(e->m_id), e->m_iterations);
            if (DiFailed(rc)) return rc;
        }
        return di::kOk;
    }

    DiResult Unacquire() override {
        if (!m_acquired) return di::kFalse;
        m_acquired = false;
        if (m_fd >= 0 && m_node.hasAutocenter) WriteEvent(FF_AUTOCENTER, kAutocenterOn);
        DropGrab();
        return di::kOk;
    }

    DiResult CreateConstantForce(const ConstantForceParams& params, std::unique_ptr<IFfbEffect>* effect) override {
        auto created = std::make_unique<EvdevEffect>(this, params.magnitude);
        if (m_acquired) {
            DiResult rc = Upload(*created);
            if (DiFailed(rc)) return rc;
        }
        m_effects.push_back(created.get());
        *effect = std::move(created);
        return di::kOk;
    }

    // Effect calls.
    DiResult StartEffect(EvdevEffect& e, uint32_t iterations) {
        e.m_iterations = iterations > INT32_MAX ? INT32_MAX : static_cast<int32_t>(iterations);
        if (m_fd < 0) return di::kInputLost;
        if (!m_acquired) return di::kNotAcquired;
        if (e.m_id < 0) {
            DiResult rc = Upload(e);
            if (DiFailed(rc)) return rc;
        }
        DiResult rc = WriteEvent(static_cast<uint16_t>(e.m_id), e.m_iterations);
        if (DiSucceeded(rc)) e.m_playing = true;
        return rc;
    }

    DiResult StopEffect(EvdevEffect& e) {
        e.m_playing = false;
        if (m_fd < 0 || e.m_id < 0) return di::kOk;
        return WriteEvent(static_cast<uint16_t>(e.m_id), 0);
    }

    DiResult UnloadEffect(EvdevEffect& e) {
        StopEffect(e);
        if (m_fd < 0 || e.m_id < 0) return di::kOk;
        int r = m_sys->Ioctl(m_fd, EVIOCRMFF, reinterpret_cast<void*>(static_cast<intptr_t>(e.m_id)));
        e.m_id = -1;
        return r < 0 ? Failure(r) : di::kOk;
    }

    // The force-loop path: one ioctl, nothing allocated.
    DiResult SetEffectMagnitude(EvdevEffect& e, int32_t magnitude) {
        e.m_magnitude = magnitude;
        if (m_fd < 0) return di::kInputLost;
        if (!m_acquired) return di::kNotAcquired;
        return Upload(e);
    }

    void Forget(EvdevEffect* e) {
        for (size_t i = 0; i < m_effects.size(); ++i) {
            if (m_effects[i] == e) {
                m_effects.erase(m_effects.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }

private:
    DiResult Upload(EvdevEffect& e) {
        ff_effect effect;
        std::memset(&effect, 0, sizeof(effect));
        effect.type = FF_CONSTANT;
        effect.id = static_cast<int16_t>(e.m_id);
        effect.direction = kDirectionPositiveX;
        effect.replay.length = 0;  // endless
        effect.replay.delay = 0;
        effect.u.constant.level = EvdevLevel(e.m_magnitude);
        int r = m_sys->Ioctl(m_fd, EVIOCSFF, &effect);
        if (r < 0) return Failure(r);
        e.m_id = effect.id;
        return di::kOk;
    }

    DiResult WriteEvent(uint16_t code, int32_t value) {
        input_event ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.type = EV_FF;
        ev.code = code;
        ev.value = value;
        ssize_t r = m_sys->Write(m_fd, &ev, sizeof(ev));
        if (r < 0) return Failure(static_cast<int>(r));
        return r == static_cast<ssize_t>(sizeof(ev)) ? di::kOk : di::kFail;
    }

    // EBUSY when another program holds the grab. `keep` false: only find that out.
    DiResult TakeGrab(bool keep) {
        if (m_grabbed) return di::kOk;
        int r = m_sys->Ioctl(m_fd, EVIOCGRAB, reinterpret_cast<void*>(1));
        if (r < 0) return Failure(r);
        if (keep) {
            m_grabbed = true;
        } else {
            m_sys->Ioctl(m_fd, EVIOCGRAB, nullptr);
        }
        return di::kOk;
    }

    void DropGrab() {
        if (!m_grabbed) return;
        m_grabbed = false;
        if (m_fd >= 0) m_sys->Ioctl(m_fd, EVIOCGRAB, nullptr);
    }

    // A kernel error; an unplugged wheel also loses its node, so the next Acquire looks for it again.
    DiResult Failure(int negativeErrno) {
        const int err = -negativeErrno;
        if (err == ENODEV || err == ENXIO) {
            CloseFd();
            m_acquired = false;
        }
        return ErrnoToDiResult(err);
    }

    void CloseFd() {
        if (m_fd < 0) return;
        m_sys->Close(m_fd);  // the kernel erases this file's effects and grab
        m_fd = -1;
        m_grabbed = false;
        for (EvdevEffect* e : m_effects) e->m_id = -1;
    }

    // Finds the wheel again by its GUID, under whatever event node it has now.
    DiResult Reconnect() {
        ScanResult scan = Scan(*m_sys);
        for (WheelNode& node : scan.wheels) {
            if (node.info.guid != m_node.info.guid) continue;
            int fd = m_sys->Open(node.path, kOpenFlags);
            if (fd < 0) return ErrnoToDiResult(-fd);
            m_node = std::move(node);
            m_fd = fd;
            return di::kOk;
        }
        return di::kUnplugged;
    }

    std::shared_ptr<IEvdevSys> m_sys;
    EvdevGrabPolicy m_policy;
    WheelNode m_node;
    int m_fd;
    bool m_exclusive = false;
    bool m_grabbed = false;
    bool m_acquired = false;
    std::vector<EvdevEffect*> m_effects;
};

EvdevEffect::~EvdevEffect() {
    if (m_device) {
        m_device->UnloadEffect(*this);
        m_device->Forget(this);
    }
}
DiResult EvdevEffect::Start(uint32_t iterations, uint32_t) {
    return m_device ? m_device->StartEffect(*this, iterations) : di::kInputLost;
}
DiResult EvdevEffect::Stop() { return m_device ? m_device->StopEffect(*this) : di::kOk; }
DiResult EvdevEffect::Unload() { return m_device ? m_device->UnloadEffect(*this) : di::kOk; }
DiResult EvdevEffect::SetMagnitude(int32_t magnitude) {
    return m_device ? m_device->SetEffectMagnitude(*this, magnitude) : di::kInputLost;
}

}  // namespace

DiResult ErrnoToDiResult(int err) {
    switch (err) {
        case 0: return di::kOk;
        case EACCES:
        case EPERM:
        case EBUSY: return di::kAccessDenied;
        case ENODEV:
        case ENXIO: return di::kInputLost;
        case ENOENT: return di::kNotFound;
        case ENOSPC: return di::kDeviceFull;
        case EINVAL: return di::kInvalidParam;
        case ENOMEM: return di::kOutOfMemory;
        case EFAULT: return di::kPointer;
        case ENOSYS:
        case ENOTTY:
        case EOPNOTSUPP: return di::kNotImplemented;
        default: return di::kFail;
    }
}

Guid EvdevGuid(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version, const std::string& uniq,
               int duplicateIndex) {
    uint64_t h = 14695981039346656037ULL;  // FNV-1a
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ULL;
    };
    for (unsigned char c : uniq) mix(c);
    if (duplicateIndex > 0) {
        mix('#');
        for (char c : std::to_string(duplicateIndex)) mix(static_cast<unsigned char>(c));
    }
    Guid g;
    g.Data1 = (static_cast<uint32_t>(vendor) << 16) | product;
    g.Data2 = bus;
    g.Data3 = version;
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(h >> (56 - 8 * i));
    return g;
}

int16_t EvdevLevel(int32_t magnitude) {
    if (magnitude > 10000) magnitude = 10000;
    if (magnitude < -10000) magnitude = -10000;
    return static_cast<int16_t>(magnitude * 0x7FFF / 10000);
}

EvdevBackend::EvdevBackend(std::shared_ptr<IEvdevSys> sys, EvdevGrabPolicy policy)
    : m_sys(std::move(sys)), m_policy(policy) {}

DiResult EvdevBackend::EnumDevices(std::vector<DeviceInfo>* devices) {
    ScanResult scan = Scan(*m_sys);
    for (const WheelNode& node : scan.wheels) devices->push_back(node.info);
    if (scan.denied != m_lastDeniedCount) {
        m_lastDeniedCount = scan.denied;
        if (scan.denied > 0) {
            Logger::Instance().LogFile(
                "[DI] %d input device(s) could not be opened (permission denied); a wheel among them "
                "needs the udev rule (see %s).",
                scan.denied, kWheelsDoc);
        }
    }
    return di::kOk;
}

DiResult EvdevBackend::CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) {
    ScanResult scan = Scan(*m_sys);
    for (WheelNode& node : scan.wheels) {
        if (node.info.guid != guid) continue;
        int fd = m_sys->Open(node.path, kOpenFlags);
        if (fd < 0) return ErrnoToDiResult(-fd);
        *device = std::make_unique<EvdevDevice>(m_sys, m_policy, std::move(node), fd);
        return di::kOk;
    }
    return di::kDeviceNotRegistered;
}
