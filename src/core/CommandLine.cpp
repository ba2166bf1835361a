/*
 * Checks the command line before anything is started and supplies the texts for help and version.
 * CheckCommandLine walks the arguments once, matching each against two tables, flags and options
 * with a value, and collects what it finds; only after the walk does it settle on one action, so
 * the order of the arguments doesn't decide which request wins. It carries nothing out and doesn't
 * hand on the option values: ChooseFilePlaces and the small readers in the header scan argv again
 * for themselves.
 */
#include "core/CommandLine.h"

#include "base/PrintableText.h"
#include "base/Version.h"

#include <string_view>

namespace {

// Options that take the next argument as their value, with what the value is.
struct ValueOption {
    // Compared whole and case-sensitively, leading dashes included.
    std::string_view name;
    // Worded to fit into the sentence NeedsValue builds.
    std::string_view value;
};
// "--config-dir" must stay first: the "--config-dir=" branch of CheckCommandLine takes its message
// from entry 0.
constexpr ValueOption kWithValue[] = {{"--config-dir", "a directory"},
                                      {"--game-name-suffix", "a suffix"},
                                      {"--wheel-trace", "a file name"}};
// Options that stand alone. The ones CheckCommandLine handles by name are listed too, because
// IsMissingValue uses this table to tell a forgotten value from a real one.
constexpr std::string_view kFlags[] = {"--headless", "--user-dirs", "--no-realtime", "--help",
                                       "-h",         "--version",   "--list-wheels", "--test-wheel"};

// The entry for an option that takes a value, null for anything else. The pointer leads into the
// constant table, so it stays valid.
const ValueOption* TakesValue(std::string_view arg) {
    for (const ValueOption& o : kWithValue)
        if (arg == o.name) return &o;
    return nullptr;
}

bool IsFlag(std::string_view arg) {
    for (std::string_view o : kFlags)
        if (arg == o) return true;
    return false;
}

// A value that is missing, empty, or one of the program's own options (the value was forgotten:
// "--config-dir --headless" would otherwise make a directory named "--headless").
bool IsMissingValue(int i, int argc, const char* const* argv) {
    // The bounds test comes first, so an option at the very end never reads past argc.
    if (i >= argc || !argv[i] || argv[i][0] == '\0') return true;
    // Other text starting with a dash passes as a value: "--wheel-trace -x" names a file "-x".
    return IsFlag(argv[i]) || TakesValue(argv[i]);
}

// For example "--wheel-trace needs a file name after it".
std::string NeedsValue(const ValueOption& o) {
    return std::string(o.name) + " needs " + std::string(o.value) + " after it";
}

}  // namespace

CommandLineCheck CheckCommandLine(int argc, const char* const* argv) {
    bool help = false, version = false, listWheels = false;
    // Each keeps the first problem of its kind; later ones are dropped, so the message stays one
    // line.
    std::string unknown, missing;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--list-wheels") {
            listWheels = true;
        } else if (IsFlag(arg)) {
        } else if (const ValueOption* o = TakesValue(arg)) {
            // A value that is present is skipped, so it isn't checked as an option itself. A
            // forgotten one is not: in "--config-dir --headless" the missing directory is noted
            // and the next round still reads "--headless" as a flag.
            if (!IsMissingValue(i + 1, argc, argv))
                ++i;
            else if (missing.empty())
                missing = NeedsValue(*o);
        } else if (arg.starts_with("--config-dir=")) {
            // Nothing follows the equals sign. Only "--config-dir" has this joined form;
            // "--wheel-trace=f" ends up as an unknown option.
            if (arg.size() == std::string_view("--config-dir=").size() && missing.empty())
                missing = NeedsValue(kWithValue[0]);
        } else if (unknown.empty()) {
            unknown = PrintableText(arg);  // echoed on the terminal
        }
    }
    CommandLineCheck check;
    // The order of these tests is the precedence.
    if (help) {
        check.action = CommandLineAction::Help;
    } else if (version) {
        check.action = CommandLineAction::Version;
    } else if (listWheels) {
        check.action = CommandLineAction::ListWheels;
    } else if (!unknown.empty()) {
        // An unknown option is reported before a missing value, even when the missing value came
        // first.
        check.action = CommandLineAction::Error;
        check.message = "unknown option '" + unknown + "'";
    } else if (!missing.empty()) {
        check.action = CommandLineAction::Error;
        check.message = missing;
    }
    // With nothing found, the defaults stand: Run and an empty message.
    return check;
}

// Written by hand, not built from the tables above, so an option added there has to be described
// here as well. "--game-name-suffix" is accepted without being listed.
std::string HelpText() {
    return "Usage: rimtor [--headless | --test-wheel] [--user-dirs | --config-dir DIR]\n"
           "              [--no-realtime] [--wheel-trace FILE]\n"
           "       rimtor --help | --version | --list-wheels\n"
           "\n"
           "Force feedback for Le Mans Ultimate: reads the game's telemetry and drives a\n"
           "force-feedback wheel. Without options it opens its window and keeps its files in\n"
           "the working directory.\n"
           "\n"
           "Options:\n"
           "  --headless         run without a window (the remembered wheel is used; stop with\n"
           "                     Ctrl+C). Needed where there is no display.\n"
           "  --config-dir DIR   keep config.ini, imgui.ini and the logs in DIR (created when\n"
           "                     missing); a relative log_path is taken relative to DIR\n"
           "  --user-dirs        keep the files in the per-user places (below)\n"
           "  --no-realtime      leave the force loop at normal priority (also\n"
           "                     RIMTOR_NO_REALTIME=1)\n"
           "  --wheel-trace FILE append every command the wheel accepts to FILE,\n"
           "                     one line '<monotonic ns> <magnitude>'\n"
           "  --test-wheel       push the remembered wheel gently right, then left (0.5 s\n"
           "                     each, strength wheel_test_strength), say which way the rim\n"
           "                     should have turned, and exit; refused while you drive\n"
           "  --list-wheels      print every force-feedback wheel (GUID, name, vid:pid, driver,\n"
           "                     update rate) and what could not be opened, and exit\n"
           "  --help, -h         show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Files (in the working directory unless an option above says otherwise):\n"
           "  config.ini         settings, presets and learned static loads\n"
           "                     (config.ini.bak: the file before a save that dropped lines)\n"
           "  imgui.ini          the window layout\n"
           "  logs/              debug logs (rimtor_debug_*.log) and telemetry logs\n"
           "                     (rimtor_log_*.bin); the directory is the log_path setting\n"
           "  With --user-dirs:  $XDG_CONFIG_HOME/rimtor/ (~/.config/rimtor/) for config.ini and\n"
           "                     imgui.ini, $XDG_STATE_HOME/rimtor/logs/ (~/.local/state/rimtor/logs/)\n"
           "                     for the logs; %APPDATA%\\Rimtor on Windows\n"
           "\n"
           "Exit status: 0 after a clean shutdown, 1 after a fatal error or when no window\n"
           "could be opened, 2 for an unknown option or an option without its value, 3 when\n"
           "--test-wheel was refused (no wheel, or the car is being driven).\n";
}

// Ends with a newline, like the help text, so it can be printed as it is.
std::string VersionText() { return std::string("rimtor ") + kAppVersion + "\n"; }
