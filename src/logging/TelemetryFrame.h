/*
 * Fixes the binary layout of one telemetry frame and proves it at compile time. The force
 * computation fills a frame, the logger copies it whole into its queue, and the writer compresses
 * arrays of frames as raw bytes, so the layout in memory is the file format. The names for the
 * same columns come from TelemetryFieldList. A new or moved column therefore has to be changed
 * together in the struct, the two constants, the offset list and the name table.
 */
#pragma once
// One force computation as recorded in the telemetry log: 535 bytes, packed, little-endian.
// Members carry the log's own column names so the struct, the header's "# Fields:" line and the
// analyzer read the same. Wheel groups are arrays in the order FL, FR, RL, RR; in the header they
// expand to four columns (RawLoadFL, RawLoadFR, RawLoadRL, RawLoadRR).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

// Only the block header is written byte by byte; on a big-endian host the frames behind it would
// come out in the other byte order.
static_assert(std::endian::native == std::endian::little,
              "the telemetry log is little-endian and frames are written as they lie in memory");

#pragma pack(push, 1)
// Every member starts at zero, so a column that nobody fills is logged as 0 rather than as stray
// memory. With alignment 1, the second frame of an array starts at byte 535, so members should be
// reached through the struct and not through a plain double or float pointer.
struct TelemetryFrame {
    // Double, because a float near 10000 s moves in steps of about 1 ms, too coarse against the
    // 2.5 ms between frames at 400 Hz.
    double Time = 0.0;       // working mElapsedTime, s
    double DeltaTime = 0.0;  // time step used for this computation, s

    float Speed = 0.0f;  // |working mLocalVelocity.z|, m/s
    float LatAccel = 0.0f;
    float LongAccel = 0.0f;
    float YawRate = 0.0f;
    float Steering = 0.0f;
    float Throttle = 0.0f;
    float Brake = 0.0f;
    float RawSteering = 0.0f;
    float RawThrottle = 0.0f;
    float RawBrake = 0.0f;
    float RawLatAccel = 0.0f;
    float RawLongAccel = 0.0f;
    float RawGameYawAccel = 0.0f;
    float RawGameShaftTorque = 0.0f;
    float RawGameGenTorque = 0.0f;

    // The Raw wheel groups come from the game's record; the groups of the same name without the
    // prefix, such as Load and RideHeight, come from the engine's working copy, so comparing the
    // two shows what the engine changed.
    float RawLoad[4] = {};
    float RawSlipVelLat[4] = {};
    float RawSlipVelLong[4] = {};
    float RawRideHeight[4] = {};
    float RawSuspDeflection[4] = {};
    float RawSuspForce[4] = {};
    float RawBrakePressure[4] = {};
    float RawRotation[4] = {};

    float SlipAngle[4] = {};
    float SlipRatio[4] = {};
    float Grip[4] = {};
    float Load[4] = {};
    float RideHeight[4] = {};
    float SuspDeflection[4] = {};

    float CalcSlipAngleFront = 0.0f;
    float CalcSlipAngleRear = 0.0f;
    float CalcGripFront = 0.0f;
    float CalcGripRear = 0.0f;
    float GripDelta = 0.0f;
    float CalcRearLatForce = 0.0f;
    float SmoothedYawAccel = 0.0f;
    float LatLoadNorm = 0.0f;
    float dG_dt = 0.0f;
    float dAlpha_dt = 0.0f;
    float SlopeCurrent = 0.0f;
    float SlopeRaw = 0.0f;
    float SlopeNum = 0.0f;
    float SlopeDenom = 0.0f;
    float HoldTimer = 0.0f;
    float InputSlipSmooth = 0.0f;
    float SlopeSmoothed = 0.0f;
    float Confidence = 0.0f;
    // The front wheels' mSurfaceType converted to float, which holds whole numbers exactly up to
    // 16777216.
    float SurfaceFL = 0.0f;
    float SurfaceFR = 0.0f;
    float SlopeTorque = 0.0f;
    float SlewLimitedG = 0.0f;
    float SessionPeakTorque = 0.0f;
    float LongitudinalLoadFactor = 0.0f;
    float StructuralMult = 0.0f;
    float VibrationMult = 0.0f;
    float SteeringAngleDeg = 0.0f;
    float SteeringRangeDeg = 0.0f;
    float DebugFreq = 0.0f;
    // Taken from the front left wheel alone and divided by 100, so 33 cm is logged as 0.33.
    float TireRadius = 0.0f;

    float FFBTotal = 0.0f;
    float FFBBase = 0.0f;
    float FFBUndersteerDrop = 0.0f;
    float FFBOversteerBoost = 0.0f;
    float FFBSoP = 0.0f;
    float FFBRearTorque = 0.0f;
    float FFBScrubDrag = 0.0f;
    float FFBYawKick = 0.0f;
    float FFBGyroDamping = 0.0f;
    float FFBRoadTexture = 0.0f;
    float FFBSlideTexture = 0.0f;
    float FFBLockupVibration = 0.0f;
    float FFBSpinVibration = 0.0f;
    float FFBBottomingCrunch = 0.0f;
    float FFBABSPulse = 0.0f;
    float FFBSoftLock = 0.0f;

    float ExtrapolatedYawAccel = 0.0f;
    float DerivedYawAccel = 0.0f;
    // The shaft torque of the working record, where RawGameShaftTorque has the raw one.
    // FFBGenTorque, by contrast, gets the same value as RawGameGenTorque.
    float FFBShaftTorque = 0.0f;
    float FFBGenTorque = 0.0f;
    float GripFactor = 0.0f;
    float SpeedGate = 0.0f;
    float FrontLoadPeakRef = 0.0f;
    float ApproxLoad[4] = {};
    float PhysicsRate = 0.0f;

    uint8_t Clipping = 0;  // 1 when |final output| > 0.99
    uint8_t WarnBits = 0;  // see kWarn* below
    // Set on the queued copy, so the caller's frame stays unmarked. A frame dropped by a full
    // queue does not use up the request; the next accepted one carries it.
    uint8_t Marker = 0;    // set by the logger on the frame that carries a user marker
};
#pragma pack(pop)

// Two doubles, 129 floats and three flag bytes: 16 + 516 + 3 = 535.
inline constexpr size_t kTelemetryFrameSize = 535;
// Counts columns, not members: 74 single values plus 15 wheel arrays of four give 134.
inline constexpr size_t kTelemetryFieldCount = 134;

// WarnBits
inline constexpr uint8_t kWarnTireLoadFallback = 1u << 0;
// Each warning has its own bit, so several fit in one frame: a tire load fallback with an invalid
// time step gives 1 + 4 = 5.
inline constexpr uint8_t kWarnGripFallback = 1u << 1;
inline constexpr uint8_t kWarnDtInvalid = 1u << 2;
inline constexpr uint8_t kWarnRideHeightMissing = 1u << 3;

// Without the packing the doubles would force 8-byte alignment and pad the frame to 536 bytes,
// shifting every frame after the first in a block.
static_assert(sizeof(TelemetryFrame) == kTelemetryFrameSize);
static_assert(alignof(TelemetryFrame) == 1);

// The byte position of every column is part of the file format: a moved member breaks every
// reader, so each one is pinned here.
#define RIMTOR_FRAME_AT(member, offset) static_assert(offsetof(TelemetryFrame, member) == (offset), #member " moved")
// Also checks that the group takes 16 bytes, four floats, so a resized array is reported by its
// own name and not just by the member after it.
#define RIMTOR_WHEELS_AT(member, offset) \
    RIMTOR_FRAME_AT(member, offset);     \
    static_assert(sizeof(TelemetryFrame::member) == 16, #member " is four wheels")

RIMTOR_FRAME_AT(Time, 0);
RIMTOR_FRAME_AT(DeltaTime, 8);
RIMTOR_FRAME_AT(Speed, 16);
RIMTOR_FRAME_AT(LatAccel, 20);
RIMTOR_FRAME_AT(LongAccel, 24);
RIMTOR_FRAME_AT(YawRate, 28);
RIMTOR_FRAME_AT(Steering, 32);
RIMTOR_FRAME_AT(Throttle, 36);
RIMTOR_FRAME_AT(Brake, 40);
RIMTOR_FRAME_AT(RawSteering, 44);
RIMTOR_FRAME_AT(RawThrottle, 48);
RIMTOR_FRAME_AT(RawBrake, 52);
RIMTOR_FRAME_AT(RawLatAccel, 56);
RIMTOR_FRAME_AT(RawLongAccel, 60);
RIMTOR_FRAME_AT(RawGameYawAccel, 64);
RIMTOR_FRAME_AT(RawGameShaftTorque, 68);
RIMTOR_FRAME_AT(RawGameGenTorque, 72);
// A wheel group moves the next offset by 16 instead of 4: RawLoad at 76 puts RawSlipVelLat at 92.
RIMTOR_WHEELS_AT(RawLoad, 76);
RIMTOR_WHEELS_AT(RawSlipVelLat, 92);
RIMTOR_WHEELS_AT(RawSlipVelLong, 108);
RIMTOR_WHEELS_AT(RawRideHeight, 124);
RIMTOR_WHEELS_AT(RawSuspDeflection, 140);
RIMTOR_WHEELS_AT(RawSuspForce, 156);
RIMTOR_WHEELS_AT(RawBrakePressure, 172);
RIMTOR_WHEELS_AT(RawRotation, 188);
RIMTOR_WHEELS_AT(SlipAngle, 204);
RIMTOR_WHEELS_AT(SlipRatio, 220);
RIMTOR_WHEELS_AT(Grip, 236);
RIMTOR_WHEELS_AT(Load, 252);
RIMTOR_WHEELS_AT(RideHeight, 268);
RIMTOR_WHEELS_AT(SuspDeflection, 284);
RIMTOR_FRAME_AT(CalcSlipAngleFront, 300);
RIMTOR_FRAME_AT(CalcSlipAngleRear, 304);
RIMTOR_FRAME_AT(CalcGripFront, 308);
RIMTOR_FRAME_AT(CalcGripRear, 312);
RIMTOR_FRAME_AT(GripDelta, 316);
RIMTOR_FRAME_AT(CalcRearLatForce, 320);
RIMTOR_FRAME_AT(SmoothedYawAccel, 324);
RIMTOR_FRAME_AT(LatLoadNorm, 328);
RIMTOR_FRAME_AT(dG_dt, 332);
RIMTOR_FRAME_AT(dAlpha_dt, 336);
RIMTOR_FRAME_AT(SlopeCurrent, 340);
RIMTOR_FRAME_AT(SlopeRaw, 344);
RIMTOR_FRAME_AT(SlopeNum, 348);
RIMTOR_FRAME_AT(SlopeDenom, 352);
RIMTOR_FRAME_AT(HoldTimer, 356);
RIMTOR_FRAME_AT(InputSlipSmooth, 360);
RIMTOR_FRAME_AT(SlopeSmoothed, 364);
RIMTOR_FRAME_AT(Confidence, 368);
RIMTOR_FRAME_AT(SurfaceFL, 372);
RIMTOR_FRAME_AT(SurfaceFR, 376);
RIMTOR_FRAME_AT(SlopeTorque, 380);
RIMTOR_FRAME_AT(SlewLimitedG, 384);
RIMTOR_FRAME_AT(SessionPeakTorque, 388);
RIMTOR_FRAME_AT(LongitudinalLoadFactor, 392);
RIMTOR_FRAME_AT(StructuralMult, 396);
RIMTOR_FRAME_AT(VibrationMult, 400);
RIMTOR_FRAME_AT(SteeringAngleDeg, 404);
RIMTOR_FRAME_AT(SteeringRangeDeg, 408);
RIMTOR_FRAME_AT(DebugFreq, 412);
RIMTOR_FRAME_AT(TireRadius, 416);
RIMTOR_FRAME_AT(FFBTotal, 420);
RIMTOR_FRAME_AT(FFBBase, 424);
RIMTOR_FRAME_AT(FFBUndersteerDrop, 428);
RIMTOR_FRAME_AT(FFBOversteerBoost, 432);
RIMTOR_FRAME_AT(FFBSoP, 436);
RIMTOR_FRAME_AT(FFBRearTorque, 440);
RIMTOR_FRAME_AT(FFBScrubDrag, 444);
RIMTOR_FRAME_AT(FFBYawKick, 448);
RIMTOR_FRAME_AT(FFBGyroDamping, 452);
RIMTOR_FRAME_AT(FFBRoadTexture, 456);
RIMTOR_FRAME_AT(FFBSlideTexture, 460);
RIMTOR_FRAME_AT(FFBLockupVibration, 464);
RIMTOR_FRAME_AT(FFBSpinVibration, 468);
RIMTOR_FRAME_AT(FFBBottomingCrunch, 472);
RIMTOR_FRAME_AT(FFBABSPulse, 476);
RIMTOR_FRAME_AT(FFBSoftLock, 480);
RIMTOR_FRAME_AT(ExtrapolatedYawAccel, 484);
RIMTOR_FRAME_AT(DerivedYawAccel, 488);
RIMTOR_FRAME_AT(FFBShaftTorque, 492);
RIMTOR_FRAME_AT(FFBGenTorque, 496);
RIMTOR_FRAME_AT(GripFactor, 500);
RIMTOR_FRAME_AT(SpeedGate, 504);
RIMTOR_FRAME_AT(FrontLoadPeakRef, 508);
RIMTOR_WHEELS_AT(ApproxLoad, 512);
RIMTOR_FRAME_AT(PhysicsRate, 528);
RIMTOR_FRAME_AT(Clipping, 532);
RIMTOR_FRAME_AT(WarnBits, 533);
// The last byte: 534 + 1 is the full frame size, so nothing can follow Marker without changing
// kTelemetryFrameSize.
RIMTOR_FRAME_AT(Marker, 534);

#undef RIMTOR_WHEELS_AT
#undef RIMTOR_FRAME_AT

// The 134 column names in frame order, as written on the header's "# Fields:" line:
// "Time,DeltaTime,Speed,...,Marker"
std::string TelemetryFieldList();
