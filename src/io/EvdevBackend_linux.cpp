/*
 * Finds the force-feedback nodes by opening every event node, and turns DirectInput-style calls
 * into evdev ioctls and EV_FF events. EnumDevices, CreateDevice and Reconnect share one scan,
 * which closes its descriptors again; a device then opens its node anew and owns that descriptor.
 * Effects are thin handles that forward to their device, and the device does the kernel work. An
 * unplug noticed in a failed call closes the descriptor and forgets the kernel's effect ids, while
 * magnitudes and playing flags stay in the effect objects. The next Acquire uses them to rebuild
 * the effects on the reopened node.
 */
#include "io/EvdevBackend.h"

#include "base/DocPaths.h"
#include "io/DriverFamily.h"
#include "io/Guid.h"
#include "logging/Logger.h"

#include <fcntl.h>
#include <linux/input.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

// Direction convention: the wheel is one axis, and the kernel resolves an effect's direction onto
// it as sin(direction) (0x4000 = 90 degrees gives +1). A positive level at direction 0x4000 therefore
// pushes towards the axis' positive end, the same way a positive DirectInput magnitude on X does.
namespace {

constexpr uint16_t kDirectionPositiveX = 0x4000;
// Write access is needed because play, stop, gain and autocenter are events written to the node.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK;
// The PID driver of older kernels sends an endless effect (length 0) as duration 0, which plays
// nothing: there the effect lasts the longest a signed or unsigned 16-bit duration field holds and
// is restarted long before it runs out.
constexpr uint16_t kFiniteLengthMs = 0x7FFF;
// 10 s against an effect length of 32.767 s: a restart may come more than 20 s late before the
// force runs out.
constexpr uint32_t kRestartEveryMs = 10000;
constexpr int kFallbackTickHz = 250;
constexpr size_t kSmallFile = 4096;
constexpr size_t kKernelConfigMax = 1 << 20;

constexpr size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;
// Rounds up to whole words: with 64-bit longs, 32 event types need (32 + 63) / 64 = 1 word and 128
// effect bits need 2.
constexpr size_t BitWords(size_t bits) { return (bits + kBitsPerLong - 1) / kBitsPerLong; }
bool TestBit(const unsigned long* words, size_t bit) {
    return (words[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

// One accepted wheel as a scan saw it. The path holds only until the next re-plug; the GUID in
// `info` is what finds the wheel again.
struct WheelNode {
    std::string path;
    DeviceInfo info;
    input_id id{};
    bool hasGain = false;
    bool hasAutocenter = false;
};

// "/dev/input/event7" -> "/sys/class/input/event7"
std::string SysfsDir(const std::string& node) {
    const size_t slash = node.rfind('/');
    return "/sys/class/input/" + (slash == std::string::npos ? node : node.substr(slash + 1));
}

// sysfs and /proc texts end in a newline, which would otherwise end up inside the /boot/config-
// path built from the kernel release.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// sysfs' capabilities/ff: hex words, "0" for a device without force feedback. Needs no open, so
// nodes that refuse the open can still be told apart from keyboards and mice.
bool SysfsSaysForceFeedback(IEvdevSys& sys, const std::string& node) {
    std::string text;
    if (!sys.ReadText(SysfsDir(node) + "/device/capabilities/ff", kSmallFile, &text)) return false;
    // One non-zero hex digit in any word means at least one effect bit is set; "0" and "0 0" both
    // give false.
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)) && c != '0') return true;
    return false;
}

// The driver behind a wheel, from sysfs and /proc: read when the wheel is opened.
struct DriverInfo {
    std::string driver, module, release;
    DriverFamily family = DriverFamily::Other;
    int rateHz = 500;
    bool finiteLength = false;
};

// Missing links or files leave empty strings instead of failing, so a wheel with an unidentified
// driver can still be opened.
DriverInfo ReadDriverInfo(IEvdevSys& sys, const std::string& node) {
    DriverInfo d;
    const std::string driverLink = SysfsDir(node) + "/device/device/driver";
    d.driver = sys.LinkName(driverLink);
    d.module = sys.LinkName(driverLink + "/module");
    std::string release;
    if (sys.ReadText("/proc/sys/kernel/osrelease", kSmallFile, &release)) d.release = Trimmed(release);
    d.family = FamilyOfDriver(d.driver, d.module);
    const DriverFamilyTraits& traits = TraitsOf(d.family);
    d.rateHz = traits.updateRateHz;
    // A rate of 0 in the family's traits means the rate follows the kernel's tick, which is looked
    // up in the boot configuration. If that can't be read, an empty text goes to KernelTickHz
    // along with the 250 Hz fallback.
    if (d.rateHz == 0) {
        std::string config;
        if (d.release.empty() || !sys.ReadText("/boot/config-" + d.release, kKernelConfigMax, &config)) config.clear();
        d.rateHz = KernelTickHz(config, kFallbackTickHz);
    }
    // Both must hold, a PID driver and a kernel release with the duration problem; other wheels
    // keep the endless effect.
    d.finiteLength = traits.pid && PidPlaysNothingForEndless(d.release);
    return d;
}

std::string VidPid(const input_id& id) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%04x:%04x", id.vendor, id.product);
    return buf;
}

std::string DriverText(const DriverInfo& d) {
    std::string text = d.driver.empty() ? "an unknown driver" : d.driver;
    // The module is named only when it adds something to the driver's own name.
    if (!d.module.empty() && d.module != d.driver) text += " (module " + d.module + ")";
    return text;
}

// Cuts a UTF-8 text to at most `max` bytes and drops a character the cut has split.
std::string CutUtf8(const char* text, size_t max) {
    size_t n = strnlen(text, max);
    // `lead` steps back over continuation bytes (10xxxxxx) until the byte before it is the start
    // of the last character. With max 4 and the bytes 61 62 63 C3 A9, n is 4 and that byte is C3;
    // it needs 2 bytes but has 1, so n becomes 3 and the half character is dropped.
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
    // A failed request gives an empty text, not an error: a wheel without a unique id is still a
    // wheel, and Scan tells such wheels apart by counting.
    if (sys.Ioctl(fd, request, buf) < 0) return {};
    buf[kTextBuffer - 1] = '\0';
    return CutUtf8(buf, kMaxDeviceNameBytes);
}

// Reads an open node; true when it plays constant forces.
bool ReadWheel(IEvdevSys& sys, int fd, WheelNode* node, input_id* id, std::string* uniq) {
    unsigned long evBits[BitWords(EV_MAX + 1)] = {};
    // Request 0 asks for the event types. The effect bits are only asked for once EV_FF is known
    // to be among them.
    if (sys.Ioctl(fd, EVIOCGBIT(0, sizeof(evBits)), evBits) < 0 || !TestBit(evBits, EV_FF)) return false;
    unsigned long ffBits[BitWords(FF_MAX + 1)] = {};
    if (sys.Ioctl(fd, EVIOCGBIT(EV_FF, sizeof(ffBits)), ffBits) < 0 || !TestBit(ffBits, FF_CONSTANT)) return false;
    if (sys.Ioctl(fd, EVIOCGID, id) < 0) return false;
    node->id = *id;
    // Gain and autocenter are optional; Acquire and Unacquire write them only when these bits were
    // set.
    node->hasGain = TestBit(ffBits, FF_GAIN);
    node->hasAutocenter = TestBit(ffBits, FF_AUTOCENTER);
    node->info.name = ReadText(sys, fd, EVIOCGNAME(kTextBuffer));
    *uniq = ReadText(sys, fd, EVIOCGUNIQ(kTextBuffer));
    return true;
}

struct ScanResult {
    std::vector<WheelNode> wheels;
    std::map<int, int> refusedByErrno;  // force-feedback nodes refusing the open, by errno

    // Counts just the refusals that a permission rule can cure. With two EACCES and one ENODEV it
    // returns 2.
    int Denied() const {
        int n = 0;
        for (int err : {EACCES, EPERM}) {
            auto it = refusedByErrno.find(err);
            if (it != refusedByErrno.end()) n += it->second;
        }
        return n;
    }
};

// Leaves no descriptor open. The result is a snapshot, so callers that open a path from it must
// expect that open to fail.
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
            // Keyboards and mice refuse the open as well: only a force-feedback node matters.
            if (SysfsSaysForceFeedback(sys, path)) ++result.refusedByErrno[-fd];
            continue;
        }
        WheelNode node;
        input_id id{};
        std::string uniq;
        bool wheel = ReadWheel(sys, fd, &node, &id, &uniq);
        // Closed before the result is looked at, so accepted and rejected nodes alike release
        // their descriptor.
        sys.Close(fd);
        if (!wheel) continue;
        // Numbers identical wheels in node order: the first gets 0, the second 1. Only accepted
        // wheels enter `seen`, so other input devices don't shift the count. input_id is four
        // 16-bit fields without padding, which is why memcmp can compare it.
        int duplicates = 0;
        for (const Key& k : seen) {
            if (std::memcmp(&k.id, &id, sizeof(id)) == 0 && k.uniq == uniq) ++duplicates;
        }
        seen.push_back(Key{id, uniq});
        node.path = path;
        node.info.guid = EvdevGuid(id.bustype, id.vendor, id.product, uniq, duplicates);
        node.info.usb = UsbId{id.vendor, id.product};
        result.wheels.push_back(std::move(node));
    }
    return result;
}

class EvdevDevice;

// The caller owns the effect, and the device keeps a plain pointer to it. Either may be destroyed
// first: the effect's destructor removes it from the device, and the device's destructor sets
// `m_device` to null.
class EvdevEffect final : public IFfbEffect {
public:
    EvdevEffect(EvdevDevice* device, int32_t magnitude) : m_device(device), m_magnitude(magnitude) {}
    ~EvdevEffect() override;
    DiResult Start(uint32_t iterations, uint32_t flags) override;
    DiResult Stop() override;
    DiResult Unload() override;
    DiResult SetMagnitude(int32_t magnitude) override;
    DiResult KeepAlive(uint32_t nowMs) override;

    EvdevDevice* m_device;
    int m_id = -1;  // the kernel's effect id; -1 while not uploaded
    // In DirectInput units, and kept even while nothing is uploaded; Upload converts it each time.
    int32_t m_magnitude;
    // Whether the effect should be playing. It outlives Unacquire and an unplug, so that Acquire
    // knows which effects to start again.
    bool m_playing = false;
    int32_t m_iterations = 1;
    // When the finite effect was last started; unset until the first keep-alive after a start.
    bool m_startKnown = false;
    // On the clock of the caller's `nowMs`, and meaningful only while `m_startKnown` is set.
    uint32_t m_startedMs = 0;
};

// Holds the state the effects share: the descriptor, the grab and the acquired flag. `m_fd` is -1
// from a noticed unplug until Acquire reconnects, and each call that reaches the kernel has to
// allow for that.
class EvdevDevice final : public IFfbDevice {
public:
    // Takes over `fd`, which must be open on the node's path; CloseFd releases it.
    EvdevDevice(std::shared_ptr<IEvdevSys> sys, EvdevGrabPolicy policy, WheelNode node, int fd)
        : m_sys(std::move(sys)), m_policy(policy), m_node(std::move(node)), m_fd(fd) {
        m_driver = ReadDriverInfo(*m_sys, m_node.path);
    }

    ~EvdevDevice() override {
        // The order matters: Unacquire still needs the descriptor to restore the autocenter
        // spring, and the effects must lose their pointer to this device before it is gone.
        if (m_acquired) Unacquire();
        for (EvdevEffect* e : m_effects) e->m_device = nullptr;
        CloseFd();
    }

    // No input data is read through this device, so there is no format to store; the call is only
    // refused while acquired.
    DiResult SetDataFormat() override { return m_acquired ? di::kAcquired : di::kOk; }

    DiResult SetCooperativeLevel(WindowHandle, uint32_t flags) override {
        if (m_acquired) return di::kAcquired;
        const bool exclusive = (flags & di::kCoopExclusive) != 0;
        if (m_fd >= 0) {
            if (exclusive) {
                // Only a probe, even under the Hold policy: the lasting grab is taken in Acquire.
                // On a refusal `m_exclusive` keeps its former value.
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
        // The descriptor was lost to an unplug, so the wheel is searched for again before anything
        // is written.
        if (m_fd < 0) {
            DiResult rc = Reconnect();
            if (DiFailed(rc)) return rc;
        }
        if (m_exclusive) {
            // Asked again here because another program may have grabbed the wheel since the
            // cooperative level was set.
            DiResult rc = TakeGrab(m_policy == EvdevGrabPolicy::Hold);
            if (DiFailed(rc)) return rc;
        }
        // No spring of the device's own fighting the computed force; full gain only when asked.
        if (m_node.hasGain && m_writeGain) {
            DiResult rc = WriteEvent(FF_GAIN, 0xFFFF);
            if (DiFailed(rc)) return rc;
        }
        if (m_node.hasAutocenter) {
            DiResult rc = WriteEvent(FF_AUTOCENTER, 0);
            if (DiFailed(rc)) return rc;
        }
        m_acquired = true;
        // After a reconnect the ids are -1 and Upload creates the effects anew; after a plain
        // Unacquire they are still valid and are updated in place. Effects marked as playing are
        // then started with their stored iteration count.
        for (EvdevEffect* e : m_effects) {
            DiResult rc = Upload(*e);
            if (DiSucceeded(rc) && e->m_playing) rc = Play(*e);
            if (DiFailed(rc)) return rc;
        }
        return di::kOk;
    }

    DiResult Unacquire() override {
        if (!m_acquired) return di::kFalse;
        m_acquired = false;
        // Back to what the driver started the wheel with (a Logitech wheel: no spring at all).
        if (m_fd >= 0 && m_node.hasAutocenter) WriteEvent(FF_AUTOCENTER, TraitsOf(m_driver.family).startAutocenter);
        DropGrab();
        return di::kOk;
    }

    DiResult CreateConstantForce(const ConstantForceParams& params, std::unique_ptr<IFfbEffect>* effect) override {
        auto created = std::make_unique<EvdevEffect>(this, params.magnitude);
        // While not acquired, only the object is made and Acquire uploads it later. If the upload
        // fails, the object is destroyed before it enters `m_effects`, and Forget then finds
        // nothing to remove.
        if (m_acquired) {
            DiResult rc = Upload(*created);
            if (DiFailed(rc)) return rc;
        }
        m_effects.push_back(created.get());
        *effect = std::move(created);
        return di::kOk;
    }

    WheelDriverFacts DriverFacts() const override {
        WheelDriverFacts f;
        f.summary = m_node.info.name + " (" + VidPid(m_node.id) + ") on " + DriverText(m_driver) + ", kernel " +
                    (m_driver.release.empty() ? "unknown" : m_driver.release);
        f.updateRateHz = m_driver.rateHz;
        if (m_driver.finiteLength) {
            f.note = "this kernel's PID driver plays an endless effect as duration 0: the effect lasts " +
                     std::to_string(kFiniteLengthMs) + " ms and is restarted every " +
                     std::to_string(kRestartEveryMs / 1000) + " s instead";
        }
        return f;
    }

    // Takes effect at the next Acquire, the one place where gain is written.
    void AllowGainWrite(bool allow) override { m_writeGain = allow; }

    // Effect calls.
    DiResult StartEffect(EvdevEffect& e, uint32_t iterations) {
        // The event value is signed, so DirectInput's INFINITE (0xFFFFFFFF) becomes 2147483647
        // plays; a plain cast would make it -1.
        e.m_iterations = iterations > INT32_MAX ? INT32_MAX : static_cast<int32_t>(iterations);
        // Tested before `m_acquired` because an unplug clears both, and the caller should hear of
        // the lost device rather than of a missing Acquire.
        if (m_fd < 0) return di::kInputLost;
        if (!m_acquired) return di::kNotAcquired;
        if (e.m_id < 0) {
            DiResult rc = Upload(e);
            if (DiFailed(rc)) return rc;
        }
        DiResult rc = Play(e);
        if (DiSucceeded(rc)) e.m_playing = true;
        return rc;
    }

    // The force loop, between updates: one write when a finite effect is due for its restart.
    DiResult KeepEffectAlive(EvdevEffect& e, uint32_t nowMs) {
        // kFalse tells the caller that nothing was written, here because no restart is needed or
        // possible.
        if (!m_driver.finiteLength || !e.m_playing || !m_acquired || m_fd < 0 || e.m_id < 0) return di::kFalse;
        // Play is given no clock, so the first call after a start only notes the time and the
        // interval counts from there.
        if (!e.m_startKnown) {
            e.m_startKnown = true;
            e.m_startedMs = nowMs;
            return di::kFalse;
        }
        // The unsigned difference stays right when the clock wraps: started at 4294963200 and now
        // at 4000 gives 8096 ms, not yet due.
        if (nowMs - e.m_startedMs < kRestartEveryMs) return di::kFalse;
        DiResult rc = Play(e);
        if (DiSucceeded(rc)) {
            // Play has just cleared the flag, so it is set again along with the new start time.
            e.m_startKnown = true;
            e.m_startedMs = nowMs;
        }
        return rc;
    }

    DiResult StopEffect(EvdevEffect& e) {
        // Cleared before the early return, so an effect stopped while the wheel is unplugged does
        // not start again at the next Acquire.
        e.m_playing = false;
        if (m_fd < 0 || e.m_id < 0) return di::kOk;
        return WriteEvent(static_cast<uint16_t>(e.m_id), 0);
    }

    DiResult UnloadEffect(EvdevEffect& e) {
        StopEffect(e);
        // Looked at after the stop, because the stop's write may itself discover the unplug, which
        // closes the descriptor and resets the id.
        if (m_fd < 0 || e.m_id < 0) return di::kOk;
        int r = m_sys->Ioctl(m_fd, EVIOCRMFF, reinterpret_cast<void*>(static_cast<intptr_t>(e.m_id)));
        // Forgotten whether or not the kernel accepted the removal, so a later Upload asks for a
        // new effect.
        e.m_id = -1;
        return r < 0 ? Failure(r) : di::kOk;
    }

    // The force-loop path: one ioctl, nothing allocated.
    DiResult SetEffectMagnitude(EvdevEffect& e, int32_t magnitude) {
        // Stored before the checks: a magnitude set while unplugged or not acquired is refused,
        // but goes out with the next upload.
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
    // An id of -1 asks the kernel for a new effect, and it writes the id it chose back into the
    // struct. A valid id updates that effect in place, which is how the force changes without a
    // new start. The caller makes sure the descriptor is open.
    DiResult Upload(EvdevEffect& e) {
        ff_effect effect;
        std::memset(&effect, 0, sizeof(effect));
        effect.type = FF_CONSTANT;
        effect.id = static_cast<int16_t>(e.m_id);
        effect.direction = kDirectionPositiveX;
        effect.replay.length = m_driver.finiteLength ? kFiniteLengthMs : 0;  // 0: endless
        effect.replay.delay = 0;
        effect.u.constant.level = EvdevLevel(e.m_magnitude);
        int r = m_sys->Ioctl(m_fd, EVIOCSFF, &effect);
        if (r < 0) return Failure(r);
        e.m_id = effect.id;
        return di::kOk;
    }

    DiResult Play(EvdevEffect& e) {
        // A new start makes the old start time worthless, so the keep-alive has to time this one
        // afresh.
        e.m_startKnown = false;
        return WriteEvent(static_cast<uint16_t>(e.m_id), e.m_iterations);
    }

    // Carries all EV_FF writes: `code` is an effect id with the play count as value (0 stops it),
    // or FF_GAIN or FF_AUTOCENTER with a strength.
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
        // The kernel answers EBUSY even to the file that holds the grab, so asking twice would
        // look like another program's grab.
        if (m_grabbed) return di::kOk;
        // A non-null argument grabs and a null one releases; the pointer is never followed.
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
        // These two mean the device is gone. Other errors leave the descriptor and the acquired
        // state alone, so the caller may try again.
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
        // The ids belonged to the closed file; kept, they would make the next upload address
        // effects that no longer exist.
        for (EvdevEffect* e : m_effects) e->m_id = -1;
    }

    // Finds the wheel again by its GUID, under whatever event node it has now.
    DiResult Reconnect() {
        // The GUID does not depend on the event number, so a wheel that went from event7 to event9
        // still matches. `m_node` is replaced only once the open has succeeded, and the driver is
        // read again for the new node.
        ScanResult scan = Scan(*m_sys);
        for (WheelNode& node : scan.wheels) {
            if (node.info.guid != m_node.info.guid) continue;
            int fd = m_sys->Open(node.path, kOpenFlags);
            if (fd < 0) return ErrnoToDiResult(-fd);
            m_node = std::move(node);
            m_fd = fd;
            m_driver = ReadDriverInfo(*m_sys, m_node.path);
            return di::kOk;
        }
        return di::kUnplugged;
    }

    std::shared_ptr<IEvdevSys> m_sys;
    EvdevGrabPolicy m_policy;
    WheelNode m_node;
    DriverInfo m_driver;
    int m_fd;
    bool m_writeGain = false;
    bool m_exclusive = false;
    bool m_grabbed = false;
    bool m_acquired = false;
    // Not owned. Each effect takes itself out in its destructor.
    std::vector<EvdevEffect*> m_effects;
};

// Unloaded while still listed, so that an unplug discovered here resets this effect's id along
// with the others.
EvdevEffect::~EvdevEffect() {
    if (m_device) {
        m_device->UnloadEffect(*this);
        m_device->Forget(this);
    }
}
// The flags are ignored. Without a device, Start and SetMagnitude report a lost input, while Stop
// and Unload succeed because nothing is left to stop.
DiResult EvdevEffect::Start(uint32_t iterations, uint32_t) {
    return m_device ? m_device->StartEffect(*this, iterations) : di::kInputLost;
}
DiResult EvdevEffect::Stop() { return m_device ? m_device->StopEffect(*this) : di::kOk; }
DiResult EvdevEffect::Unload() { return m_device ? m_device->UnloadEffect(*this) : di::kOk; }
DiResult EvdevEffect::SetMagnitude(int32_t magnitude) {
    return m_device ? m_device->SetEffectMagnitude(*this, magnitude) : di::kInputLost;
}
DiResult EvdevEffect::KeepAlive(uint32_t nowMs) {
    return m_device ? m_device->KeepEffectAlive(*this, nowMs) : di::kFalse;
}

}  // namespace

// Expects the positive errno, so callers negate what IEvdevSys returned. EBUSY counts as denied
// access because it is the answer to a grab held elsewhere.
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

Guid EvdevGuid(uint16_t bus, uint16_t vendor, uint16_t product, const std::string& uniq, int duplicateIndex) {
    uint64_t h = 14695981039346656037ULL;  // FNV-1a
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ULL;
    };
    for (unsigned char c : uniq) mix(c);
    // Index 0 adds nothing to the hash, so the first wheel keeps its GUID when an identical one
    // appears on a later node.
    if (duplicateIndex > 0) {
        mix('#');
        for (char c : std::to_string(duplicateIndex)) mix(static_cast<unsigned char>(c));
    }
    Guid g;
    // Vendor 0x1234 and product 0x5678 give 0x12345678.
    g.Data1 = (static_cast<uint32_t>(vendor) << 16) | product;
    g.Data2 = bus;
    g.Data3 = 0;  // input_id.version was here: a firmware update changes it
    // Highest byte first, by shifts of 56, 48 and so on down to 0, so the bytes don't depend on
    // the machine's byte order.
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(h >> (56 - 8 * i));
    return g;
}

int16_t EvdevLevel(int32_t magnitude) {
    // Clamped first, so the product is at most 327,670,000 and fits 32 bits, and the result fits
    // 16. 10000 gives 32767; 5000 gives 16383 and -5000 gives -16383, as the division cuts towards
    // zero.
    if (magnitude > 10000) magnitude = 10000;
    if (magnitude < -10000) magnitude = -10000;
    return static_cast<int16_t>(magnitude * 0x7FFF / 10000);
}

EvdevBackend::EvdevBackend(std::shared_ptr<IEvdevSys> sys, EvdevGrabPolicy policy)
    : m_sys(std::move(sys)), m_policy(policy) {}

std::vector<EvdevWheelNode> ListEvdevWheels(IEvdevSys& sys) {
    std::vector<EvdevWheelNode> out;
    // The range-for keeps the temporary ScanResult alive for the whole loop, so its nodes can be
    // moved from.
    for (WheelNode& node : Scan(sys).wheels) out.push_back({std::move(node.path), std::move(node.info)});
    return out;
}

DiResult EvdevBackend::EnumDevices(std::vector<DeviceInfo>* devices) {
    ScanResult scan = Scan(*m_sys);
    // Appends to the caller's list without clearing it. Refused nodes are not an error here; they
    // only show in the denied count.
    for (const WheelNode& node : scan.wheels) devices->push_back(node.info);
    const int denied = scan.Denied();
    // Logged on a change only, as the list may be asked for repeatedly: 0 to 2 logs, 2 to 2 is
    // silent, and 2 to 0 just resets the count.
    if (denied != m_lastDeniedCount) {
        m_lastDeniedCount = denied;
        if (denied > 0) {
            Logger::Instance().LogFile(
                "[DI] %d force-feedback device(s) could not be opened (permission denied): they need "
                "the udev rule (see %s).",
                denied, kWheelsDoc);
        }
    }
    return di::kOk;
}

DiResult EvdevBackend::CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) {
    // Scans afresh instead of relying on an earlier EnumDevices, so the path belongs to the node
    // the wheel has now.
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

std::string EvdevBackend::ListText() {
    ScanResult scan = Scan(*m_sys);
    std::string out;
    for (const WheelNode& node : scan.wheels) {
        // Read per wheel here, since a scan leaves the driver out.
        const DriverInfo d = ReadDriverInfo(*m_sys, node.path);
        out += GuidToString(node.info.guid) + "  " + node.info.name + "  " + VidPid(node.id) + "  " + node.path +
               "\n    driver " + DriverText(d) + " (" + TraitsOf(d.family).name + "), updates at " +
               std::to_string(d.rateHz) + "/s" + (d.finiteLength ? ", finite-length effect (old PID driver)" : "") +
               "\n";
    }
    out += std::to_string(scan.wheels.size()) + " wheel(s) listed.\n";
    // One line for each distinct errno; the hint about the udev rule is added only where
    // permissions are the cause.
    for (const auto& [err, count] : scan.refusedByErrno) {
        out += std::to_string(count) + " force-feedback node(s) could not be opened: " + std::strerror(err);
        if (err == EACCES || err == EPERM) out += std::string(" (install the udev rule: see ") + kWheelsDoc + ")";
        out += "\n";
    }
    return out;
}
