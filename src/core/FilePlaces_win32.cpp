#include "core/FilePlaces.h"

#include <filesystem>

// Roaming application data, as Windows programs keep their settings; the logs go beside them.
std::optional<UserDirs> PlatformUserDirs(const EnvLookup& env, std::string& problem) {
    const char* appData = env("APPDATA");
    if (!appData || appData[0] == '\0' || !std::filesystem::path(appData).is_absolute()) {
        problem = "APPDATA is not set";
        return std::nullopt;
    }
    const std::string dir = (std::filesystem::path(appData) / "Rimtor").string();
    return UserDirs{dir, dir};
}
