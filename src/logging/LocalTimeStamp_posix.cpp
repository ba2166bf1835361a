/*
 * Formats the current local time in a 128-byte buffer; a result that does not fit comes back
 * empty.
 */
#include "logging/LocalTimeStamp.h"

#include <ctime>

std::string LocalTimeStamp(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[128];
    size_t n = std::strftime(buf, sizeof(buf), format, &local);
    return std::string(buf, n);
}
