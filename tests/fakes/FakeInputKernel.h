#pragma once
// A stand-in for the kernel's evdev force-feedback interface, for the few calls the Linux wheel
// backend makes: open/close of event nodes, the EVIOC* ioctls, and write of EV_FF events. It follows
// the kernel's documented behaviour: effects belong to the file that uploaded them and are erased
// when it is closed; EVIOCGRAB is refused with EBUSY while anyone holds the grab, and events written
// by others are dropped meanwhile; an unplugged device answers ENODEV on its open files and its node
// disappears; a re-plugged device comes back as a fresh device, possibly under another node.
//
// Behind each node sits a driver family, which decides what an effect update becomes at the USB
// device and when (the kernel's clock is moved by the test with RunUntil):
//   Immediate     one report at once per update (the default);
//   PidQueue      usbhid's PID path: a report when the level changed, into an output queue the
//                 endpoint drains `drainPerSecond`; a full queue drops the report ("output queue full");
//   CommandQueue  hid-logitech-hidpp: every update is a queued command the device drains
//                 `drainPerSecond` (~300), nothing dropped, the lag grows instead;
//   Memoryless    hid-lg4ff: the level is stored and sent, 8-bit, at the next kernel tick if it changed.
// `zeroLengthPlaysNothing` is the PID driver of older kernels: replay length 0 is sent as duration
// 0, so nothing plays; a finite effect plays for its length after each start.
#include "io/EvdevSys.h"

#include <fcntl.h>
#include <linux/input.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeInputDevice {
    // Identity and capabilities.
    std::string name = "Fake Racing Wheel";
    std::string uniq;  // empty: the device has none (EVIOCGUNIQ gives ENOENT)
    input_id id{BUS_USB, 0x046d, 0xc24f, 0x0111};
    bool hasFF = true;
    std::vector<int> ffBits{FF_CONSTANT, FF_GAIN, FF_AUTOCENTER};
    int maxEffects = 16;
    bool permitted = true;  // false: open gives EACCES

    // sysfs: the HID driver bound to the device and its module (empty: no link).
    std::string driver;
    std::string module;

    enum class Model { Immediate, PidQueue, CommandQueue, Memoryless };
    Model model = Model::Immediate;
    size_t queueCapacity = 64;
    int drainPerSecond = 1000;
    int tickMs = 4;
    bool zeroLengthPlaysNothing = false;

    // What reached the USB device: when, the 16-bit level it came from, and the level as the
    // device got it (8-bit for Memoryless).
    struct Report {
        uint32_t atMs;
        int16_t level;
        int deviceLevel;
    };
    std::vector<Report> reports;
    int droppedReports = 0;

    // Kernel-side state.
    struct Effect {
        ff_effect effect;
        int ownerFd;
        bool playing;
    };
    bool present = true;
    int grabFd = -1;
    int gain = -1;        // -1: never set
    int autocenter = -1;  // -1: never set
    std::map<int, Effect> effects;
    int uploads = 0;
    int droppedWrites = 0;
    // Driver-side state of the families.
    std::deque<int16_t> queue;
    int64_t drainBudget = 0;  // thousandths of a report
    int16_t storedLevel = 0;  // Memoryless: the level waiting for the tick
    bool storedChanged = false;
    int16_t lastSentLevel = 0;  // PidQueue: what the driver sent last
    bool sentAny = false;
    uint32_t startedAtMs = 0;  // the playing effect's last start

    // The force the wheel plays now: nothing unless an effect is started, and with an old PID
    // driver nothing for an endless effect and nothing once a finite one has run its length.
    int16_t FeltLevel(uint32_t nowMs) const {
        for (const auto& [id, e] : effects) {
            if (!e.playing) continue;
            if (zeroLengthPlaysNothing &&
                (e.effect.replay.length == 0 || nowMs - startedAtMs >= e.effect.replay.length))
                return 0;
            return reports.empty() ? 0 : reports.back().level;
        }
        return 0;
    }

    bool Supports(int ffBit) const { return std::find(ffBits.begin(), ffBits.end(), ffBit) != ffBits.end(); }
};

class FakeInputKernel final : public IEvdevSys {
public:
    enum class Call { Open, Grab, Upload, Erase, Write };

    std::shared_ptr<FakeInputDevice> Plug(const std::string& path, FakeInputDevice device = {}) {
        auto dev = std::make_shared<FakeInputDevice>(std::move(device));
        m_nodes[path] = dev;
        return dev;
    }

    // The device goes away: its node disappears and its open files answer ENODEV.
    void Unplug(const std::string& path) {
        auto it = m_nodes.find(path);
        if (it == m_nodes.end()) return;
        it->second->present = false;
        m_nodes.erase(it);
    }

    // The next `times` calls of `call` fail with `err`.
    void InjectError(Call call, int err, int times = 1) { m_errors[call] = {err, times}; }

    // Another program opens the node and grabs it.
    int GrabByOther(const std::string& path) {
        int fd = Open(path, O_RDONLY);
        if (fd >= 0) Ioctl(fd, EVIOCGRAB, reinterpret_cast<void*>(1));
        return fd;
    }

    // The device sends an input event (a button: EV_KEY, code, 1 down / 2 auto-repeat / 0 up),
    // followed by SYN_REPORT unless `report` is false. Every open file of the device gets it,
    // only the grabbing file while someone holds the grab. A file queues at most
    // `kEventQueueMax` events; an overflow replaces its queue with SYN_DROPPED, as evdev does.
    static constexpr size_t kEventQueueMax = 64;
    void Emit(const std::string& path, uint16_t type, uint16_t code, int32_t value, bool report = true) {
        auto it = m_nodes.find(path);
        if (it == m_nodes.end()) return;
        const FakeInputDevice* dev = it->second.get();
        for (auto& [fd, file] : m_files) {
            if (file.dev.get() != dev || (dev->grabFd >= 0 && dev->grabFd != fd)) continue;
            auto push = [&file](uint16_t t, uint16_t c, int32_t v) {
                input_event ev{};
                ev.type = t;
                ev.code = c;
                ev.value = v;
                if (file.events.size() >= kEventQueueMax) {
                    file.events.clear();
                    input_event dropped{};
                    dropped.type = EV_SYN;
                    dropped.code = SYN_DROPPED;
                    file.events.push_back(dropped);
                }
                file.events.push_back(ev);
            };
            push(type, code, value);
            if (report) push(EV_SYN, SYN_REPORT, 0);
        }
    }
    void Press(const std::string& path, uint16_t code) { Emit(path, EV_KEY, code, 1); }
    void Release(const std::string& path, uint16_t code) { Emit(path, EV_KEY, code, 0); }

    // The kernel's millisecond clock: queues drain and ticks fire up to `ms`.
    void RunUntil(uint32_t ms) {
        for (; m_now < ms; ++m_now) {
            for (auto& [path, dev] : m_nodes) Step(*dev, m_now + 1);
        }
    }
    uint32_t Now() const { return m_now; }

    std::string release = "6.12.30-amd64";     // /proc/sys/kernel/osrelease
    std::map<std::string, std::string> files;  // other files ReadText finds (/boot/config-...)

    int OpenFileCount() const { return static_cast<int>(m_files.size()); }
    int IoctlCount() const { return m_ioctls; }
    int WriteCount() const { return m_writes; }

    // IEvdevSys
    std::vector<std::string> ListEventNodes() override {
        std::vector<std::string> paths;
        for (auto& [path, dev] : m_nodes) paths.push_back(path);
        auto number = [](const std::string& p) { return std::stol(p.substr(p.rfind("event") + 5)); };
        std::sort(paths.begin(), paths.end(), [&](auto& a, auto& b) { return number(a) < number(b); });
        return paths;
    }

    int Open(const std::string& path, int flags) override {
        if (int err = Injected(Call::Open)) return -err;
        auto it = m_nodes.find(path);
        if (it == m_nodes.end()) return -ENOENT;
        if (!it->second->permitted) return -EACCES;
        int fd = m_nextFd++;
        m_files[fd] = File{it->second, flags};
        return fd;
    }

    int Close(int fd) override {
        auto it = m_files.find(fd);
        if (it == m_files.end()) return -EBADF;
        FakeInputDevice& dev = *it->second.dev;
        // evdev's release: drop the grab, erase the file's effects.
        if (dev.grabFd == fd) dev.grabFd = -1;
        for (auto e = dev.effects.begin(); e != dev.effects.end();) {
            e = e->second.ownerFd == fd ? dev.effects.erase(e) : std::next(e);
        }
        m_files.erase(it);
        return 0;
    }

    int Ioctl(int fd, unsigned long request, void* arg) override {
        ++m_ioctls;
        auto it = m_files.find(fd);
        if (it == m_files.end()) return -EBADF;
        FakeInputDevice& dev = *it->second.dev;
        if (!dev.present) return -ENODEV;
        if (_IOC_TYPE(request) != 'E') return -EINVAL;

        if (request == EVIOCGID) {
            std::memcpy(arg, &dev.id, sizeof(dev.id));
            return 0;
        }
        if (request == EVIOCGEFFECTS) {
            *static_cast<int*>(arg) = dev.hasFF ? dev.maxEffects : 0;
            return 0;
        }
        if (request == EVIOCGRAB) {
            if (int err = Injected(Call::Grab)) return -err;
            if (arg) {
                if (dev.grabFd >= 0) return -EBUSY;
                dev.grabFd = fd;
            } else {
                if (dev.grabFd != fd) return -EINVAL;
                dev.grabFd = -1;
            }
            return 0;
        }
        if (request == EVIOCSFF) return Upload(dev, fd, static_cast<ff_effect*>(arg));
        if (request == EVIOCRMFF) {
            if (int err = Injected(Call::Erase)) return -err;
            int id = static_cast<int>(reinterpret_cast<intptr_t>(arg));
            auto e = dev.effects.find(id);
            if (e == dev.effects.end()) return -EINVAL;
            if (e->second.ownerFd != fd) return -EACCES;
            dev.effects.erase(e);
            return 0;
        }

        // Variable-length reads: the number of bytes copied.
        const unsigned nr = _IOC_NR(request);
        const size_t len = _IOC_SIZE(request);
        if (_IOC_DIR(request) != _IOC_READ) return -EINVAL;
        if (nr == _IOC_NR(EVIOCGNAME(0))) return CopyText(dev.name, arg, len);
        if (nr == _IOC_NR(EVIOCGUNIQ(0))) return CopyText(dev.uniq, arg, len);
        if (nr == _IOC_NR(EVIOCGBIT(0, 0))) {
            std::vector<int> evBits{EV_SYN, EV_KEY, EV_ABS};
            if (dev.hasFF) evBits.push_back(EV_FF);
            return CopyBits(evBits, EV_MAX, arg, len);
        }
        if (nr == _IOC_NR(EVIOCGBIT(EV_FF, 0)))
            return CopyBits(dev.hasFF ? dev.ffBits : std::vector<int>{}, FF_MAX, arg, len);
        if (nr > _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(EV_MAX, 0))) return CopyBits({}, KEY_MAX, arg, len);
        return -EINVAL;
    }

    ssize_t Write(int fd, const void* data, size_t size) override {
        ++m_writes;
        if (int err = Injected(Call::Write)) return -err;
        auto it = m_files.find(fd);
        if (it == m_files.end()) return -EBADF;
        if ((it->second.flags & O_ACCMODE) == O_RDONLY) return -EBADF;
        FakeInputDevice& dev = *it->second.dev;
        if (!dev.present) return -ENODEV;
        if (size != 0 && size < sizeof(input_event)) return -EINVAL;
        size_t done = 0;
        for (; done + sizeof(input_event) <= size; done += sizeof(input_event)) {
            input_event ev;
            std::memcpy(&ev, static_cast<const char*>(data) + done, sizeof(ev));
            // input_inject_event: while someone else holds the grab, injected events are dropped.
            if (dev.grabFd >= 0 && dev.grabFd != fd) {
                ++dev.droppedWrites;
                continue;
            }
            if (ev.type != EV_FF) continue;
            if (ev.code == FF_GAIN) {
                if (dev.Supports(FF_GAIN) && static_cast<unsigned>(ev.value) <= 0xFFFFu) dev.gain = ev.value;
            } else if (ev.code == FF_AUTOCENTER) {
                if (dev.Supports(FF_AUTOCENTER) && static_cast<unsigned>(ev.value) <= 0xFFFFu)
                    dev.autocenter = ev.value;
            } else {
                auto e = dev.effects.find(ev.code);
                if (e != dev.effects.end() && e->second.ownerFd == fd) {
                    e->second.playing = ev.value > 0;
                    if (ev.value > 0) dev.startedAtMs = m_now;
                }
            }
        }
        return static_cast<ssize_t>(done);
    }

    ssize_t Read(int fd, void* data, size_t size) override {
        auto it = m_files.find(fd);
        if (it == m_files.end()) return -EBADF;
        if (!it->second.dev->present) return -ENODEV;
        if (size < sizeof(input_event)) return -EINVAL;
        std::deque<input_event>& q = it->second.events;
        if (q.empty()) return -EAGAIN;
        size_t done = 0;
        while (!q.empty() && done + sizeof(input_event) <= size) {
            std::memcpy(static_cast<char*>(data) + done, &q.front(), sizeof(input_event));
            q.pop_front();
            done += sizeof(input_event);
        }
        return static_cast<ssize_t>(done);
    }

    // Never sleeps: the test's clock does not move by itself.
    int WaitReadable(int fd, int /*timeoutMs*/) override {
        auto it = m_files.find(fd);
        if (it == m_files.end()) return -EBADF;
        return !it->second.dev->present || !it->second.events.empty() ? 1 : 0;
    }
    // Open files of `path`'s device opened with these flags (O_RDONLY, O_RDWR).
    int OpenFilesOf(const std::string& path, int accessMode) const {
        auto node = m_nodes.find(path);
        int n = 0;
        for (const auto& [fd, file] : m_files)
            if (node != m_nodes.end() && file.dev == node->second && (file.flags & O_ACCMODE) == accessMode) ++n;
        return n;
    }

    bool ReadText(const std::string& path, size_t maxBytes, std::string* text) override {
        if (path == "/proc/sys/kernel/osrelease") {
            *text = release + "\n";
            return true;
        }
        if (FakeInputDevice* dev = SysfsDevice(path, "/device/capabilities/ff")) {
            // Hex words of the FF bits, as sysfs prints them; "0" without force feedback.
            *text = dev->hasFF && !dev->ffBits.empty() ? "107030000 0\n" : "0\n";
            return true;
        }
        auto it = files.find(path);
        if (it == files.end()) return false;
        *text = it->second.substr(0, maxBytes);
        return true;
    }

    std::string LinkName(const std::string& path) override {
        if (FakeInputDevice* dev = SysfsDevice(path, "/device/device/driver")) return dev->driver;
        if (FakeInputDevice* dev = SysfsDevice(path, "/device/device/driver/module")) return dev->module;
        return {};
    }

private:
    // "/sys/class/input/event7" + tail -> the device at /dev/input/event7.
    FakeInputDevice* SysfsDevice(const std::string& path, const std::string& tail) {
        const std::string head = "/sys/class/input/";
        if (path.compare(0, head.size(), head) != 0 || path.size() <= head.size() + tail.size()) return nullptr;
        if (path.compare(path.size() - tail.size(), tail.size(), tail) != 0) return nullptr;
        auto it = m_nodes.find("/dev/input/" + path.substr(head.size(), path.size() - head.size() - tail.size()));
        return it == m_nodes.end() ? nullptr : it->second.get();
    }

    // A changed constant level, as the driver family passes it on.
    void Updated(FakeInputDevice& dev, int16_t level) {
        using Model = FakeInputDevice::Model;
        switch (dev.model) {
            case Model::Immediate: dev.reports.push_back({m_now, level, level}); break;
            case Model::PidQueue:
                if (dev.sentAny && level == dev.lastSentLevel) break;  // no report for the same level
                dev.sentAny = true;
                dev.lastSentLevel = level;
                if (dev.queue.size() >= dev.queueCapacity) {
                    ++dev.droppedReports;
                    break;
                }
                dev.queue.push_back(level);
                break;
            case Model::CommandQueue: dev.queue.push_back(level); break;
            case Model::Memoryless:
                dev.storedChanged = dev.storedChanged || level != dev.storedLevel;
                dev.storedLevel = level;
                break;
        }
    }

    void Step(FakeInputDevice& dev, uint32_t ms) {
        using Model = FakeInputDevice::Model;
        if (dev.model == Model::PidQueue || dev.model == Model::CommandQueue) {
            dev.drainBudget += dev.drainPerSecond;
            while (!dev.queue.empty() && dev.drainBudget >= 1000) {
                dev.drainBudget -= 1000;
                dev.reports.push_back({ms, dev.queue.front(), dev.queue.front()});
                dev.queue.pop_front();
            }
            if (dev.queue.empty() && dev.drainBudget > 1000) dev.drainBudget = 1000;
        } else if (dev.model == Model::Memoryless && ms % static_cast<uint32_t>(dev.tickMs) == 0 && dev.storedChanged) {
            // ff-memless: the 16-bit level becomes the device's signed 8 bits.
            dev.storedChanged = false;
            dev.reports.push_back({ms, dev.storedLevel, std::clamp(dev.storedLevel >> 8, -128, 127)});
        }
    }

    struct File {
        std::shared_ptr<FakeInputDevice> dev;
        int flags;
        std::deque<input_event> events{};  // input the device sent, not yet read
    };
    struct Error {
        int err;
        int times;
    };

    int Injected(Call call) {
        auto it = m_errors.find(call);
        if (it == m_errors.end() || it->second.times == 0) return 0;
        --it->second.times;
        return it->second.err;
    }

    int Upload(FakeInputDevice& dev, int fd, ff_effect* effect) {
        if (int err = Injected(Call::Upload)) return -err;
        if (!dev.hasFF) return -ENOSYS;
        if (effect->type < FF_EFFECT_MIN || effect->type > FF_EFFECT_MAX || !dev.Supports(effect->type)) return -EINVAL;
        int id = effect->id;
        if (id == -1) {
            for (id = 0; id < dev.maxEffects && dev.effects.count(id); ++id) {
            }
            if (id == dev.maxEffects) return -ENOSPC;
            effect->id = static_cast<int16_t>(id);
            dev.effects[id] = FakeInputDevice::Effect{*effect, fd, false};
        } else {
            auto e = dev.effects.find(id);
            if (id < 0 || id >= dev.maxEffects || e == dev.effects.end()) return -EINVAL;
            if (e->second.ownerFd != fd) return -EACCES;
            e->second.effect = *effect;
        }
        ++dev.uploads;
        if (effect->type == FF_CONSTANT) Updated(dev, effect->u.constant.level);
        return 0;
    }

    static int CopyText(const std::string& text, void* arg, size_t len) {
        if (text.empty()) return -ENOENT;
        size_t n = std::min(len, text.size() + 1);
        std::memcpy(arg, text.c_str(), n);
        return static_cast<int>(n);
    }

    static int CopyBits(const std::vector<int>& bits, int max, void* arg, size_t len) {
        constexpr size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;
        std::vector<unsigned long> words((max + kBitsPerLong) / kBitsPerLong, 0);
        for (int b : bits) words[b / kBitsPerLong] |= 1UL << (b % kBitsPerLong);
        size_t n = std::min(len, words.size() * sizeof(unsigned long));
        std::memcpy(arg, words.data(), n);
        return static_cast<int>(n);
    }

    std::map<std::string, std::shared_ptr<FakeInputDevice>> m_nodes;
    std::map<int, File> m_files;
    std::map<Call, Error> m_errors;
    int m_nextFd = 3;
    uint32_t m_now = 0;
    int m_ioctls = 0;
    int m_writes = 0;
};
