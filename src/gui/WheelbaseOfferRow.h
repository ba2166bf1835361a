#pragma once
// Under the device rows: when the selected wheel is a known wheelbase whose wheel has no answer
// yet, its rated torque offered for Wheelbase Max Torque, with Yes / No (or one button per model
// where one id covers several). The setting changes only on the user's yes.
#include "core/WheelbaseOffer.h"

#include <cstdint>
#include <optional>

class Config;
class DirectInputFFB;
struct EngineSettings;

struct WheelbaseOfferState {
    uint32_t selections_seen = ~0u;  // the wheel's selection count the offer was made for
    std::optional<WheelbaseOffer> offer;
};

// `config` holds the answers and is saved after one; `wheel` is the selected wheel's output.
void WheelbaseOfferRows(Config& config, DirectInputFFB& wheel, EngineSettings& settings, WheelbaseOfferState& state);
