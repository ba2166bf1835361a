// Any text as the game's REST answers: the manufacturer and steering-lock searches never read
// past the body and give a usable value.
#include "FuzzSupport.h"
#include "game/RestApiProvider.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line names the vehicle searched for, the rest is the answer's body.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string vehicle = nl == std::string::npos ? std::string() : input.substr(0, nl);
    const std::string body = nl == std::string::npos ? input : input.substr(nl + 1);

    const std::string maker = RestApiProvider::ParseManufacturer(body, vehicle);
    // Either a quoted text of the body (escapes decoded) or the "unknown" answer (the one an empty
    // body gets).
    static const std::string unknown = RestApiProvider::ParseManufacturer("", "");
    FUZZ_CHECK(maker == unknown || body.find('\\') != std::string::npos || body.find(maker) != std::string::npos);
    const float lock = RestApiProvider::ParseSteerLock(body);
    FUZZ_CHECK(std::isfinite(lock) && lock >= 0.0f);
    return 0;
}
