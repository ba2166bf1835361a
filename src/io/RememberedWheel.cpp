/*
 * Looks for the remembered wheel in a device list by three tests, from exact to loose, and reports
 * which one matched. PickRememberedWheel combines the search with the note and logs it when the
 * match was not exact. The search itself logs nothing, so other callers can repeat it quietly.
 */
#include "io/RememberedWheel.h"

#include "logging/Logger.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t VendorOf(const Guid& g) { return static_cast<uint16_t>(g.Data1 >> 16); }
uint16_t ProductOf(const Guid& g) { return static_cast<uint16_t>(g.Data1 & 0xFFFF); }

bool SameButVersion(const Guid& a, const Guid& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

bool OtherMode(const Guid& listed, const Guid& wanted) {
    if (listed.Data2 != wanted.Data2 || VendorOf(listed) != VendorOf(wanted)) return false;
    if (std::memcmp(listed.Data4, wanted.Data4, sizeof(listed.Data4)) != 0) return false;
    // Signed, because either mode may be the remembered one: 0x0012 listed against 0x0002 gives
    // 16, the reverse gives -16, and both fit an offset of 0x10.
    const int difference = static_cast<int>(ProductOf(listed)) - static_cast<int>(ProductOf(wanted));
    const int offset = OtherModeOffset(VendorOf(wanted));
    // Without the zero check, a vendor with no other mode would match on equal product ids, a
    // difference of 0.
    return offset != 0 && (difference == offset || difference == -offset);
}

}  // namespace

RememberedMatch FindRememberedWheel(const std::vector<DeviceInfo>& devices, const Guid& wanted) {
    RememberedMatch m;
    // A zero GUID means no wheel is remembered, so the list is not searched.
    if (wanted.IsZero()) return m;
    // The closest kind of match wins, whatever the list order.
    for (RememberedHow how : {RememberedHow::Same, RememberedHow::OlderForm, RememberedHow::OtherMode}) {
        for (size_t i = 0; i < devices.size(); ++i) {
            const Guid& g = devices[i].guid;
            // A remembered GUID with Data3 zero holds no version, so it gets no looser comparison
            // here.
            const bool hit = how == RememberedHow::Same        ? g == wanted
                             : how == RememberedHow::OlderForm ? wanted.Data3 != 0 && SameButVersion(g, wanted)
                                                               : OtherMode(g, wanted);
            if (hit) return {static_cast<int>(i), how};
        }
    }
    return m;
}

std::string RememberedNote(const RememberedMatch& match, const std::vector<DeviceInfo>& devices, const Guid& wanted) {
    if (match.index < 0 || match.how == RememberedHow::Same) return {};
    const DeviceInfo& d = devices[static_cast<size_t>(match.index)];
    char buf[160];
    if (match.how == RememberedHow::OlderForm) {
        std::snprintf(buf, sizeof(buf), "the remembered GUID is of the older form (version %04x): same wheel",
                      wanted.Data3);
    } else {
        std::snprintf(buf, sizeof(buf), "product id %04x instead of the remembered %04x: the same base in another mode",
                      ProductOf(d.guid), ProductOf(wanted));
    }
    return "[Wheel] Remembered wheel found as " + d.name + " (" + buf + ").";
}

int PickRememberedWheel(const std::vector<DeviceInfo>& devices, const Guid& wanted) {
    const RememberedMatch match = FindRememberedWheel(devices, wanted);
    const std::string note = RememberedNote(match, devices, wanted);
    // The note contains a device name, which may hold percent signs, so it is passed as an
    // argument and not as the format.
    if (!note.empty()) Logger::Instance().LogFile("%s", note.c_str());
    return match.index;
}
