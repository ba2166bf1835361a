// The simulator's lap: what other tests replay through the engine must hold what it promises.
#include "../sim/LapModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(LapModel, OneLapHoldsEveryFeatureWithPlausiblePhysics) {
    const LapModel lap(3);
    bool kerb = false, lockup = false, spin = false, slide = false, left = false, right = false;
    double maxTorque = 0;
    for (double t = 0; t < lap.LapTime(); t += 0.01) {
        const LapSample s = lap.Sample(t);
        const double loads = s.wheel[0].load + s.wheel[1].load + s.wheel[2].load + s.wheel[3].load;
        const double support = LapModel::kMass * LapModel::kGravity + LapModel::kDownforce * s.speed * s.speed;
        if (!s.kerb) {  // kerb strikes add load
            ASSERT_NEAR(loads / support, 1.0, 0.1) << "t=" << t;
        }
        double lateral = 0;
        for (const LapWheel& w : s.wheel) {
            lateral += w.lateralForce;
            ASSERT_GE(w.gripFract, 0.0);
            ASSERT_LE(w.gripFract, 1.0);
            ASSERT_GT(w.load, 0.0);
            if (w.surface == kSurfaceKerb) kerb = true;
        }
        ASSERT_NEAR(lateral, LapModel::kMass * s.latAccel, 1.0);
        ASSERT_LE(std::fabs(s.steering), 1.0);
        ASSERT_LE(std::fabs(s.gameFfb), 1.0);
        // Slip as the engine reads it: a locked wheel turns far slower than the ground, a spinning one faster.
        const double flSlip = s.wheel[0].patchVelLong / std::max(0.5, s.wheel[0].groundVelLong);
        const double rlSlip = s.wheel[2].patchVelLong / std::max(0.5, s.wheel[2].groundVelLong);
        lockup = lockup || (s.lockup && flSlip < -0.5 && s.brake > 0.5);
        spin = spin || (s.wheelspin && rlSlip > 0.2 && s.throttle > 0.5);
        slide = slide || (s.slide && s.wheel[0].gripFract < 0.8);
        left = left || (s.latAccel > 10 && s.wheel[1].load > s.wheel[0].load && s.yawRate > 0);
        right = right || (s.latAccel < -10 && s.wheel[0].load > s.wheel[1].load && s.yawRate < 0);
        maxTorque = std::max(maxTorque, std::fabs(s.shaftTorque));
    }
    EXPECT_TRUE(kerb);
    EXPECT_TRUE(lockup);
    EXPECT_TRUE(spin);
    EXPECT_TRUE(slide);
    EXPECT_TRUE(left);  // outer (right-hand) wheels loaded in a left turn
    EXPECT_TRUE(right);
    EXPECT_GT(maxTorque, 8.0);
    EXPECT_LT(maxTorque, 40.0);
}

TEST(LapModel, RepeatableBySeedAndFilledAsTheGameWould) {
    const LapModel a(7), b(7), c(8);
    EXPECT_EQ(a.Sample(12.34).shaftTorque, b.Sample(12.34).shaftTorque);
    EXPECT_NE(a.Sample(12.34).shaftTorque, c.Sample(12.34).shaftTorque);
    EXPECT_EQ(a.Sample(5.0).speed, a.Sample(5.0 + a.LapTime()).speed);  // the lap repeats

    auto t = std::make_unique<VehicleTelemetry>();
    const LapSample s = a.Sample(11.5);  // in the first corner
    FillTelemetry(s, 42.0, 9.4247, std::string(80, 'N').c_str(), "Spa", *t);
    EXPECT_EQ(+t->mElapsedTime, 42.0);           // + : a copy of the packed field
    EXPECT_EQ(+t->mLocalVelocity[2], -s.speed);  // forward is negative z
    EXPECT_EQ(t->mVehicleName[63], '\0');
    EXPECT_FLOAT_EQ(+t->mPhysicalSteeringWheelRange, 9.4247f);
    EXPECT_EQ(+t->mWheel[3].mTireLoad, s.wheel[3].load);
    EXPECT_EQ(t->mWheel[0].mUndeflectedRadiusCm, 34);
}

}  // namespace
