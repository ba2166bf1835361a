#pragma once
// Command-line options of the game simulator.
#include <cstdint>
#include <string>

struct SimOptions {
    std::string vehicleClass = "Hypercar";
    std::string vehicleName = "Ferrari 499P #50";
    std::string track = "Circuit de la Sarthe";
    int cars = 20;
    int playerIndex = 0;
    double driveSeconds = 40.0;  // 0: drive until interrupted
    double phaseSeconds = 1.0;   // length of each menu/loading/pause phase
    uint32_t seed = 1;
    double steeringRange = 9.4247;   // rad, lock to lock; 0 = not provided
    bool holdTelemetryFlag = false;  // telemetry update word held at 0 from realtime on
    bool replace = false;            // take over objects left by an earlier run
    std::string nameSuffix;          // appended to every object name (side-by-side runs)
    std::string torqueStepsFile;     // torque steps instead of the lap; each step's write stamped here
    double torqueSineHz = 0.0;       // with torque steps: a sine of this frequency instead of steps
    bool quiet = false;
};

// Parses argv; on a bad or --help option prints usage and returns false with `exitCode` set.
bool ParseSimOptions(int argc, char** argv, SimOptions& out, int& exitCode);
