/*
 * Finds the per-user directories on Linux by the XDG rules, looking up each base separately and
 * falling back to a default under HOME.
 */
#include "core/FilePlaces.h"

#include <filesystem>

namespace {

// The XDG base-directory rule: an unset, empty or relative variable is ignored in favour of
// the default under $HOME.
std::string BaseDirectory(const EnvLookup& env, const char* variable, const std::string& home,
                          const char* homeDefault) {
    const char* value = env(variable);
    if (value && value[0] != '\0' && std::filesystem::path(value).is_absolute()) return value;
    // Empty tells the caller that neither the variable nor HOME gave a place.
    if (home.empty()) return {};
    return (std::filesystem::path(home) / homeDefault).string();
}

}  // namespace

std::optional<UserDirs> PlatformUserDirs(const EnvLookup& env, std::string& problem) {
    const char* homeValue = env("HOME");
    const std::string home = homeValue ? homeValue : "";
    const std::string config = BaseDirectory(env, "XDG_CONFIG_HOME", home, ".config");
    const std::string state = BaseDirectory(env, "XDG_STATE_HOME", home, ".local/state");
    // A missing HOME is no problem when both XDG variables hold absolute paths.
    if (config.empty() || state.empty()) {
        problem = "HOME is not set (nor XDG_CONFIG_HOME and XDG_STATE_HOME)";
        return std::nullopt;
    }
    // With HOME "/home/u" and neither variable set: "/home/u/.config/rimtor" and
    // "/home/u/.local/state/rimtor".
    return UserDirs{(std::filesystem::path(config) / "rimtor").string(),
                    (std::filesystem::path(state) / "rimtor").string()};
}
