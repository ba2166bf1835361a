// The grip-and-load formulas: shape and sign of the factors the base torque is scaled by.
#include <gtest/gtest.h>

#include "ffb/LoadShaping.h"

TEST(LoadShaping, SpeedGateIsASmoothstepBetweenTheTwoSpeeds) {
    struct Case {
        double speed, lower, upper, expected;
    };
    const Case cases[] = {
        {0.0, 1.0, 5.0, 0.0},  {1.0, 1.0, 5.0, 0.0},
        {3.0, 1.0, 5.0, 0.5},  {4.0, 1.0, 5.0, 0.84375},  // eased, not linear (0.75)
        {5.0, 1.0, 5.0, 1.0},  {40.0, 1.0, 5.0, 1.0},
        {2.99, 3.0, 3.0, 0.0}, {3.0, 3.0, 3.0, 1.0},  // equal speeds: a step
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SpeedGate(c.speed, c.lower, c.upper), c.expected, 1e-12) << c.speed << " " << c.lower;
}

TEST(LoadShaping, UndersteerLightensTheTorqueWithTheLostFrontGrip) {
    struct Case {
        double grip, gamma, understeer, expected;
    };
    const Case cases[] = {
        {1.0, 2.0, 1.0, 1.0},  {1.3, 2.0, 1.0, 1.0},  // full grip, or more: no drop
        {0.5, 2.0, 1.0, 0.75}, {0.5, 1.0, 1.0, 0.5},  // the lost grip raised to gamma
        {0.5, 1.0, 0.5, 0.75}, {0.0, 1.0, 1.5, 0.0},  // never below 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UndersteerGripFactor(c.grip, c.gamma, c.understeer), c.expected, 1e-12) << c.grip << " " << c.gamma;
}

TEST(LoadShaping, LongitudinalLoadIsHeavierUnderBrakingAndLighterUnderPower) {
    constexpr double g = 9.81;
    struct Case {
        double accel, effect;
        int transform;
        double expected;
    };
    const Case cases[] = {
        {g, 0.0, 0, 1.0},           // switched off
        {g, 0.5, 0, 1.5},           // braking (the car decelerates along +z): heavier
        {-g, 0.5, 0, 0.5},          // accelerating: lighter
        {g, 0.5, 1, 1.74},          // cubic: 5 * (1.5 * 0.2 - 0.5 * 0.2^3) = 1.48 G
        {100.0 * g, 3.0, 0, 10.0},  // at most ten times
        {-5.0 * g, 1.0, 0, 0.0},    // never negative
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LongitudinalLoadTarget(c.accel, c.effect, c.transform), c.expected, 1e-12)
            << c.accel << " " << c.effect << " " << c.transform;
}

TEST(LoadShaping, LoadRatioIsCompressedAboveAQuarterOverStatic) {
    struct Case {
        double load, staticLoad, expected;
    };
    const Case cases[] = {
        {4000.0, 4000.0, 1.0},   {5000.0, 4000.0, 1.25}, {6000.0, 4000.0, 1.453125},
        {8000.0, 4000.0, 1.625}, {-100.0, 4000.0, 0.0},  {3000.0, 0.0, 1.0},  // no static load known
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CompressedLoadRatio(c.load, c.staticLoad), c.expected, 1e-12) << c.load << " " << c.staticLoad;
}
