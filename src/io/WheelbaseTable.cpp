/*
 * Resolves a USB id to the wheelbase models behind it by scanning a constant table, first with the
 * id as given, then with the vendor's mode offset taken off. Two checks at compile time keep the
 * answer independent of row order, so a table edit that breaks this stops the build.
 */
#include "io/WheelbaseTable.h"

#include "io/RememberedWheel.h"

#include <iterator>

namespace {

using wheelbase_table::kIds;

constexpr const WheelbaseIdRow* FindRow(uint16_t vendor, uint16_t product) {
    for (const WheelbaseIdRow& row : kIds)
        if (row.vendor == vendor && row.product == product) return &row;
    return nullptr;
}

// A look-up must not depend on the order of the rows: no id twice, and no base whose other-mode id
// is another base's own.
constexpr bool EachIdOnce() {
    for (std::size_t a = 0; a < std::size(kIds); ++a) {
        if (kIds[a].models.empty()) return false;
        for (std::size_t b = a + 1; b < std::size(kIds); ++b)
            if (kIds[a].vendor == kIds[b].vendor && kIds[a].product == kIds[b].product) return false;
    }
    return true;
}
static_assert(EachIdOnce(), "each USB id has one row, and every row names a model");

constexpr bool OtherModesDoNotCollide() {
    for (const WheelbaseIdRow& row : kIds) {
        const int offset = OtherModeOffset(row.vendor);
        // For a vendor with an offset, a row sitting at another row's shifted id would win the
        // first look-up and hide the shifted base.
        if (offset != 0 && FindRow(row.vendor, static_cast<uint16_t>(row.product + offset))) return false;
    }
    return true;
}
static_assert(OtherModesDoNotCollide(), "a base's other-mode id is no other base's own id");

}  // namespace

WheelbaseMatch FindWheelbase(UsbId id) {
    if (!id.Known()) return {};
    if (const WheelbaseIdRow* row = FindRow(id.vendor, id.product)) return {row->models, false};
    const int offset = OtherModeOffset(id.vendor);
    // The comparison keeps the subtraction from going below zero and wrapping to a high id. With
    // an offset of 0x10, Moza 0x0014 becomes 0x0004, the R5.
    if (offset != 0 && id.product >= offset) {
        if (const WheelbaseIdRow* row = FindRow(id.vendor, static_cast<uint16_t>(id.product - offset)))
            return {row->models, true};
    }
    return {};
}

std::string WheelbaseName(const WheelbaseModel& model) {
    return std::string(model.maker) + " " + std::string(model.model);
}
