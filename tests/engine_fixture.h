#pragma once
// Shared helpers of the engine tests: a car driving straight at speed, a driver that feeds it to
// the engine the way the force loop does (400 Hz, a new game frame every fourth call), and a
// reader for the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ffb/FFBEngine.h"
#include "game/SharedMemoryLayout.h"
#include "logging/Logger.h"
#include "support/TextFiles.h"

namespace engine_test {

inline VehicleTelemetry MovingCar(double speed = 30.0) {
    VehicleTelemetry t{};
    t.mDeltaTime = 0.01;
    t.mElapsedTime = 10.0;
    std::strcpy(t.mVehicleName, "Test Car #1");
    std::strcpy(t.mTrackName, "Test Track");
    t.mLocalVelocity[2] = -speed;  // the game's forward axis points backwards
    t.mLocalAcceleration[0] = 2.0;
    t.mLocalAcceleration[2] = -0.5;
    t.mLocalAngularVelocity[1] = 0.05;
    t.mThrottleRaw = 0.6;
    t.mBrakeRaw = 0.0;
    t.mSteeringRaw = 0.1;
    t.mSteeringShaftTorque = 5.0;
    t.mPhysicalSteeringWheelRange = 9.4247f;
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& wh = t.mWheel[w];
        wh.mSuspensionDeflection = 0.02;
        wh.mRideHeight = 0.05;
        wh.mSuspForce = 3500.0;
        wh.mBrakePressure = 0.0;
        wh.mWheelRotation = speed / 0.33;
        wh.mPatchVelocityLat = 0.1;
        wh.mPatchVelocityLong = 0.05;
        wh.mGroundVelocityLong = speed;
        wh.mLateralForce = 2500.0;
        wh.mTireLoad = 4000.0;
        wh.mGripFract = 1.0;
        wh.mSurfaceType = 0;
        wh.mUndeflectedRadiusCm = 33;
        wh.mVerticalTireDeflection = 0.004;
    }
    return t;
}

// Only the base steering torque reaches the output: no lateral, yaw, gyro or texture components,
// no soft lock.
inline void BaseTorqueOnly(FFBEngine& e) { TurnEffectsOff(e.SettingsForTest()); }

// Calls the engine like the force loop: dt 0.0025 s, the game clock advancing by one 10 ms
// frame every fourth call.
struct Driver {
    FFBEngine& engine;
    VehicleTelemetry t = MovingCar();
    const char* vehicleClass = "Hypercar";
    const char* vehicleName = "Test Car #1";
    float gameTorque = 0.2f;
    int calls = 0;

    double Step(bool allowed = true, std::int8_t control = 0) {
        if (calls > 0 && calls % 4 == 0) t.mElapsedTime += 0.01;
        ++calls;
        return engine.CalculateForce(&t, vehicleClass, vehicleName, gameTorque, allowed, 0.0025, control);
    }
    double Run(int n, bool allowed = true) {
        double f = 0.0;
        for (int i = 0; i < n; ++i) f = Step(allowed);
        return f;
    }
};

// Reads what the debug log gained since the last call.
class LogReader {
public:
    // One file per test: ctest runs the tests of a program as parallel processes.
    LogReader() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("engine_") + (info ? info->name() : "test") + ".log";
        Logger::Instance().Init(name, std::string(RIMTOR_BINARY_DIR) + "/test_out", false);
        m_path = Logger::Instance().Path();
        m_offset = Size();
    }
    std::string New() {
        std::ifstream in(m_path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_offset));
        std::stringstream ss;
        ss << in.rdbuf();
        std::string s = ss.str();
        m_offset += s.size();
        return s;
    }
    static int Count(const std::string& text, const std::string& what) { return static_cast<int>(CountOf(text, what)); }

private:
    std::size_t Size() const {
        std::ifstream in(m_path, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::size_t>(in.tellg()) : 0;
    }
    std::string m_path;
    std::size_t m_offset = 0;
};

}  // namespace engine_test
