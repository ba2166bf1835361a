/*
 * Turns the command line into a SimOptions, overwriting the defaults already in the struct as each
 * option is met, so a repeated option keeps its last value. Numbers go through two strict
 * converters that refuse trailing text. Limits on a single number are mostly checked on the spot,
 * while the car count and the rules that tie two options together wait until the whole line is
 * read. The caller goes on only when the result is true; otherwise it exits with the code left
 * here.
 */
#include "SimOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The defaults and limits quoted in this text are typed by hand, so a change to SimOptions or to
// the checks below has to be repeated here. It is a printf format: a literal percent sign would
// have to be doubled.
void Usage(const char* prog) {
    std::printf(
        "Usage: %s [options]\n"
        "Plays a scripted session of the game through its shared memory: main menu, track load,\n"
        "session start, realtime, driving, a pause, leaving realtime, unload.\n"
        "  --class TEXT           class name of the player's car (default Hypercar)\n"
        "  --vehicle TEXT         entry name of the player's car (default \"Ferrari 499P #50\")\n"
        "  --track TEXT           track name\n"
        "  --cars N               number of cars, 1..104 (default 20)\n"
        "  --player-index N       index of the player's car (default 0)\n"
        "  --duration S           seconds of driving; 0 drives until interrupted (default 40)\n"
        "  --phase S              seconds of each menu, loading and pause phase (default 1)\n"
        "  --seed N               seed of the lap's noise (default 1)\n"
        "  --steering-range RAD   lock-to-lock steering range; 0 = not provided (default 9.4247)\n"
        "  --hold-telemetry-flag  hold the telemetry update flag at 0 from realtime on\n"
        "  --name-suffix TEXT     append TEXT to every shared object name\n"
        "  --replace              take over objects left behind by an earlier run\n"
        "  --torque-steps FILE    while driving, hold the car on a straight and step both torque\n"
        "                         channels (0, +10, 0, -10 Nm; game FFB the same /25) every 0.3 s;\n"
        "                         appends '<monotonic ns> <shaft Nm> <game FFB>' per step once\n"
        "                         the game's data carries it\n"
        "  --torque-sine HZ       with --torque-steps: both channels carry a +-10 Nm sine of HZ\n"
        "                         (0.1..190) instead of the steps, and nothing is stamped\n"
        "  --quiet                print nothing but errors\n",
        prog);
}

// end == s means that no digits were read, as with an empty argument; a leftover character means
// trailing text, so "1.5x" is refused. out is written even on failure.
bool ToDouble(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == '\0' && end != s;
}

// Base 10 is fixed: "010" gives 10, and "0x10" stops at the x and is refused.
bool ToInt(const char* s, long& out) {
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == '\0' && end != s;
}

}  // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions& o, int& exitCode) {
    // Preset to failure so that the error returns below need not set it; only help and full
    // success change it to 0.
    exitCode = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop's own step then lands on the next option. The value
        // is taken as it stands: "--class --quiet" names the class "--quiet".
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rimtor-sim: %s needs a value\n", a.c_str());
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double d = 0;
        long n = 0;
        if (a == "--help" || a == "-h") {
            Usage(argv[0]);
            exitCode = 0;
            return false;
        } else if (a == "--hold-telemetry-flag") {
            o.holdTelemetryFlag = true;
        } else if (a == "--replace") {
            o.replace = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--class") {
            if (!value(v)) return false;
            o.vehicleClass = v;
        } else if (a == "--vehicle") {
            if (!value(v)) return false;
            o.vehicleName = v;
        } else if (a == "--track") {
            if (!value(v)) return false;
            o.track = v;
        } else if (a == "--torque-steps") {
            if (!value(v)) return false;
            o.torqueStepsFile = v;
        } else if (a == "--torque-sine") {
            // The order matters: v stays null until value() succeeds. The negated range also
            // refuses nan, and its lower bound keeps a chosen frequency apart from 0, which means
            // no sine.
            if (!value(v) || !ToDouble(v, d) || !(d >= 0.1 && d <= 190.0)) {
                std::fprintf(stderr, "rimtor-sim: --torque-sine needs a frequency of 0.1 to 190 Hz\n");
                return false;
            }
            o.torqueSineHz = d;
        } else if (a == "--name-suffix") {
            if (!value(v)) return false;
            o.nameSuffix = v;
        } else if (a == "--cars" || a == "--player-index" || a == "--seed") {
            if (!value(v) || !ToInt(v, n)) {
                std::fprintf(stderr, "rimtor-sim: %s needs a whole number\n", a.c_str());
                return false;
            }
            if (a == "--cars") o.cars = static_cast<int>(n);
            if (a == "--player-index") o.playerIndex = static_cast<int>(n);
            if (a == "--seed") o.seed = static_cast<uint32_t>(n);
        } else if (a == "--duration" || a == "--phase" || a == "--steering-range") {
            if (!value(v) || !ToDouble(v, d) || d < 0) {
                std::fprintf(stderr, "rimtor-sim: %s needs a number of 0 or more\n", a.c_str());
                return false;
            }
            if (a == "--duration") o.driveSeconds = d;
            if (a == "--phase") o.phaseSeconds = d;
            if (a == "--steering-range") o.steeringRange = d;
        } else {
            std::fprintf(stderr, "rimtor-sim: unknown option %s (try --help)\n", a.c_str());
            return false;
        }
    }
    // Checked after the loop so that option order is free: "--player-index 30 --cars 40" would
    // fail against the default 20 cars if tested at once.
    if (o.cars < 1 || o.cars > 104) {
        std::fprintf(stderr, "rimtor-sim: --cars must be 1..104\n");
        return false;
    }
    if (o.playerIndex < 0 || o.playerIndex >= o.cars) {
        std::fprintf(stderr, "rimtor-sim: --player-index must be below --cars\n");
        return false;
    }
    if (o.torqueSineHz > 0.0 && o.torqueStepsFile.empty()) {
        std::fprintf(stderr, "rimtor-sim: --torque-sine needs --torque-steps\n");
        return false;
    }
    exitCode = 0;
    return true;
}
