/*
 * Decides from the arguments and the environment where the program's files live, and creates those
 * directories. ChooseFilePlaces picks the rule and PlacesIn turns it into paths; CreateFilePlaces
 * then makes the directories, and LogDirectory resolves a log_path setting against the chosen
 * base. Under the default rule the directories stay empty, which leaves the paths relative to the
 * working directory.
 */
#include "core/FilePlaces.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Works on the text of the path, so the directory needn't exist: from "/home/u", "../x" becomes
// "/home/x". If the working directory can't be read, the path is returned as written.
std::string Absolute(const std::string& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec);
    if (ec) return dir;
    return p.lexically_normal().string();
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : (fs::path(dir) / name).string();
}

FilePlaces PlacesIn(FilePlaceRule rule, const std::string& configDir, const std::string& logBase) {
    FilePlaces p;
    p.rule = rule;
    p.configDir = configDir;
    p.logBase = logBase;
    p.configFile = Join(configDir, "config.ini");
    p.imguiIni = Join(configDir, "imgui.ini");
    return p;
}

}  // namespace

std::string FilePlaces::LogDirectory(const std::string& logPath) const {
    // Must come first: the default rule has no base to join to.
    if (rule == FilePlaceRule::WorkingDirectory) return logPath;
    // With the base "/srv/r", "logs" gives "/srv/r/logs", an empty setting gives "/srv/r", and
    // "/var/l" stays as it is.
    if (!logPath.empty() && fs::path(logPath).is_absolute()) return logPath;
    return logPath.empty() ? logBase : (fs::path(logBase) / logPath).string();
}

std::string FilePlaces::Describe() const {
    switch (rule) {
        case FilePlaceRule::ConfigDir:
            return "--config-dir: config.ini and imgui.ini in " + configDir + ", logs relative to " + logBase;
        case FilePlaceRule::UserDirs:
            return "--user-dirs: config.ini and imgui.ini in " + configDir + ", logs relative to " + logBase;
        case FilePlaceRule::WorkingDirectory: break;
    }
    return "working directory: config.ini, imgui.ini and logs relative to the directory Rimtor was started in";
}

FilePlaceChoice ChooseFilePlaces(int argc, const char* const* argv, const EnvLookup& env) {
    FilePlaceChoice choice;
    std::optional<std::string> configDir;
    bool userDirs = false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string_view arg = argv[i];
        if (arg == "--user-dirs") {
            userDirs = true;
        } else if (arg == "--config-dir") {
            if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '\0') {
                // Steps over the value so it isn't read as an option. Whatever is not empty is
                // taken, even another option's name; CheckCommandLine reports that case. A later
                // "--config-dir" replaces an earlier one.
                configDir = argv[++i];
            } else {
                choice.problem = "--config-dir needs a directory";
            }
        } else if (arg.starts_with("--config-dir=")) {
            // 13 is the length of "--config-dir=", so something must follow it.
            if (arg.size() > 13)
                configDir = std::string(arg.substr(13));
            else
                choice.problem = "--config-dir needs a directory";
        }
    }
    // Decided after the loop, so it wins over "--user-dirs" in either order.
    if (configDir) {
        const std::string dir = Absolute(*configDir);
        choice.places = PlacesIn(FilePlaceRule::ConfigDir, dir, dir);
        return choice;
    }
    if (userDirs) {
        std::string problem;
        if (std::optional<UserDirs> dirs = PlatformUserDirs(env, problem)) {
            choice.places = PlacesIn(FilePlaceRule::UserDirs, dirs->config, dirs->state);
        } else {
            // The places keep their defaults, so the caller has usable paths beside the problem.
            choice.problem = "--user-dirs: " + problem;
        }
    }
    return choice;
}

EnvLookup ProcessEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

bool CreateFilePlaces(const FilePlaces& places, std::string& problem) {
    // Both directories are empty here, so there is nothing to create.
    if (places.rule == FilePlaceRule::WorkingDirectory) return true;
    for (const std::string& dir : {places.configDir, places.logBase}) {
        std::error_code ec;
        // An existing directory is no error, which matters under "--config-dir", where both names
        // are the same. Missing parents are created too.
        fs::create_directories(dir, ec);
        if (ec) {
            problem = "cannot create " + dir + ": " + ec.message();
            return false;
        }
    }
    return true;
}
