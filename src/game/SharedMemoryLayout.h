// Byte layout of the game's "LMU_Data" shared-memory object, as far as Rimtor reads it.
//
// The game owns and writes the object; we read it and copy it under the game's lock into
// one local SharedDataBlock (GameConnector). Every reader works on that local copy. Fields we use
// carry the game's names at the game's offsets; all other bytes are opaque padding that the copy
// carries along and nobody interprets.
//
// Boolean fields are held as uint8_t, not bool: the game may store any non-zero byte for true, and
// reading such a byte through a C++ bool is undefined. Test them for truth (`if (x.mIsPlayer)`),
// never compare them with `true`.
#pragma once

#include <cstddef>
#include <cstdint>

// Names of the game's shared objects.
inline constexpr const char* kSharedMemoryName = "LMU_Data";
inline constexpr const char* kLockDataName = "LMU_SharedMemoryLockData";
inline constexpr const char* kLockEventName = "LMU_SharedMemoryLockEvent";

inline constexpr std::size_t kSharedDataBlockSize = 324824;  // 0x4F4D8
// Where the game's data ends: the block's last 4 bytes are tail padding nobody reads, and the
// game's object (and a plain mirror of it) may stop before them.
inline constexpr std::size_t kGameDataSize = 324820;
inline constexpr std::size_t kMaxVehicles = 104;
inline constexpr std::size_t kWheelCount = 4;
inline constexpr std::size_t kPathsSize = 1300;
inline constexpr std::size_t kResultsStreamSize = 65536;
inline constexpr std::size_t kEventCount = 16;

// Indices into GenericInfo::mEventState.
enum SharedMemoryEvent : int {
    SME_ENTER = 0,
    SME_EXIT = 1,
    SME_STARTUP = 2,
    SME_SHUTDOWN = 3,
    SME_LOAD = 4,
    SME_UNLOAD = 5,
    SME_START_SESSION = 6,
    SME_END_SESSION = 7,
    SME_ENTER_REALTIME = 8,
    SME_EXIT_REALTIME = 9,
    SME_UPDATE_SCORING = 10,    // scoring area is fresh; printed as smUpdateScoring
    SME_UPDATE_TELEMETRY = 11,  // telemetry area is fresh
    SME_INIT_APPLICATION = 12,
    SME_UNINIT_APPLICATION = 13,
    SME_UPDATE_PATHS = 14,  // paths area is fresh
    SME_UNUSED_15 = 15,
};

// Wheel order inside VehicleTelemetry::mWheel.
enum WheelIndex : int { kWheelFrontLeft = 0, kWheelFrontRight = 1, kWheelRearLeft = 2, kWheelRearRight = 3 };

// mSurfaceType code that the engine reads as a kerb on a rear wheel.
inline constexpr std::uint8_t kSurfaceKerb = 5;
// mFinishStatus value that also fails the allowed-to-drive test.
inline constexpr std::int8_t kFinishStatusDisqualified = 3;
// mControl value of a car driven by the local player.
inline constexpr std::int8_t kControlPlayer = 0;

struct VehicleScoring;

// The game's records are packed on 4-byte boundaries, so 8-byte fields may sit at offsets that
// are multiples of 4 only (mDeltaTime at 4, mVehicleScoringPtr at 0x21C). Read and write those
// fields by value: a double& or double* to one (std::min, std::max and std::clamp take
// references) may be misaligned, which is undefined behaviour.
#pragma pack(push, 4)

// The 8-byte "LMU_SharedMemoryLockData" object. Both words are changed only with atomic
// operations, by the game and by us.
struct LockData {
    std::int32_t mWaiters;  // readers waiting on the lock event
    std::int32_t mBusy;     // 1 while some process holds the lock
};

struct GenericInfo {
    std::uint32_t mEventState[kEventCount];  // a word that changed and is non-zero = one event
    std::uint8_t pad_040[4];
    float mGameFfbTorque;       // the game's own FFB output
    std::uint64_t mGameWindow;  // the game's main window handle; may be 0
    std::uint8_t pad_050[16];
    std::uint8_t mOptionsLocation;  // see OptionsLocationName
    char mOptionsPage[31];
    std::uint8_t pad_080[204];
};

struct ScoringInfo {
    char mTrackName[64];    // empty = no track loaded
    std::int32_t mSession;  // see SessionName
    std::uint8_t pad_044[28];
    char* mResultsStreamPtr;    // local copy: points at SharedDataBlock::mResultsStream
    std::int32_t mNumVehicles;  // valid VehicleScoring records (clamp before use)
    std::uint8_t mGamePhase;    // see GamePhaseName
    std::uint8_t pad_06D[6];
    std::uint8_t mInRealtime;  // bool: player is in the driving view
    std::uint8_t pad_074[424];
    VehicleScoring* mVehicleScoringPtr;  // local copy: points at SharedDataBlock::mVehicleScoring
};

struct VehicleScoring {
    std::uint8_t pad_000[36];
    char mVehicleName[64];  // entry name: team, number and model words
    std::uint8_t pad_064[3];
    std::int8_t mFinishStatus;  // 0 while still running
    std::uint8_t pad_068[92];
    std::uint8_t mIsPlayer;  // bool: driven from this computer
    std::int8_t mControl;    // see ControlName
    std::uint8_t pad_0C6[2];
    char mVehicleClass[32];
    std::uint8_t pad_0E8[225];
    std::uint8_t mPitState;  // see PitStateName
    std::uint8_t pad_1CA[22];
    char mPitGroup[24];
    std::uint8_t pad_1F8[3];
    std::uint8_t mInGarageStall;  // bool
    std::uint8_t pad_1FC[36];
    char mVehicleFileName[32];
    std::uint8_t pad_240[8];
};

struct WheelTelemetry {
    double mSuspensionDeflection;  // m
    double mRideHeight;            // m
    double mSuspForce;             // N
    std::uint8_t pad_018[8];
    double mBrakePressure;
    double mWheelRotation;      // rad/s
    double mPatchVelocityLat;   // m/s
    double mPatchVelocityLong;  // m/s
    std::uint8_t pad_040[8];
    double mGroundVelocityLong;  // m/s
    std::uint8_t pad_050[8];
    double mLateralForce;  // N
    std::uint8_t pad_060[8];
    double mTireLoad;   // N
    double mGripFract;  // 0..1
    std::uint8_t pad_078[56];
    std::uint8_t mSurfaceType;
    std::uint8_t pad_0B1[2];
    std::uint8_t mUndeflectedRadiusCm;
    double mVerticalTireDeflection;  // m
    std::uint8_t pad_0BC[72];
};

// Car-frame axes: x lateral, y vertical, z longitudinal.
struct VehicleTelemetry {
    std::uint8_t pad_000[4];
    double mDeltaTime;    // s covered by the last physics step
    double mElapsedTime;  // game time, s; <= 0 means not yet running
    std::uint8_t pad_014[12];
    char mVehicleName[64];
    char mTrackName[64];
    double mPosition[3];           // world, m
    double mLocalVelocity[3];      // m/s
    double mLocalAcceleration[3];  // m/s^2
    std::uint8_t pad_0E8[72];
    double mLocalAngularVelocity[3];      // rad/s; y = yaw rate
    double mLocalAngularAcceleration[3];  // rad/s^2
    std::uint8_t pad_160[4];
    double mEngineRpm;
    std::uint8_t pad_16C[24];
    double mThrottleRaw;  // 0..1
    double mBrakeRaw;     // 0..1
    double mSteeringRaw;  // -1..1
    std::uint8_t pad_19C[24];
    double mSteeringFiltered;
    std::uint8_t pad_1BC[8];
    double mSteeringShaftTorque;  // Nm
    std::uint8_t pad_1CC[232];
    float mPhysicalSteeringWheelRange;  // lock-to-lock, rad; <= 0 when not provided
    std::uint8_t pad_2B8[152];
    WheelTelemetry mWheel[kWheelCount];  // FL, FR, RL, RR
};

// The whole "LMU_Data" object, and the layout of our one local copy of it.
struct SharedDataBlock {
    GenericInfo mGeneric;
    char mPaths[kPathsSize];  // path texts; opaque
    ScoringInfo mScoring;
    std::uint8_t pad_0884[4];
    std::uint64_t mResultsStreamSize;  // valid bytes in mResultsStream
    VehicleScoring mVehicleScoring[kMaxVehicles];
    char mResultsStream[kResultsStreamSize];  // opaque text
    std::uint8_t mActiveVehicles;             // valid VehicleTelemetry records (clamp before use)
    std::uint8_t mPlayerVehicleIndex;
    std::uint8_t mPlayerHasVehicle;  // bool
    std::uint8_t pad_1F5D3;
    VehicleTelemetry mVehicleTelemetry[kMaxVehicles];
    std::uint8_t pad_4F4D4[4];
};

#pragma pack(pop)

// The player's car exists only when the game says so and the index lies inside the arrays; the
// same index selects both the telemetry and the scoring record. Returns -1 when there is no car.
inline int PlayerVehicleIndex(const SharedDataBlock& block) {
    if (!block.mPlayerHasVehicle || block.mPlayerVehicleIndex >= kMaxVehicles) return -1;
    return block.mPlayerVehicleIndex;
}

inline const VehicleTelemetry* PlayerTelemetry(const SharedDataBlock& block) {
    const int i = PlayerVehicleIndex(block);
    return i < 0 ? nullptr : &block.mVehicleTelemetry[i];
}

inline const VehicleScoring* PlayerScoring(const SharedDataBlock& block) {
    const int i = PlayerVehicleIndex(block);
    return i < 0 ? nullptr : &block.mVehicleScoring[i];
}

// The force loop's allowed-to-drive test on the player's scoring record.
inline bool IsAllowedToDrive(const VehicleScoring& v) {
    return v.mIsPlayer && v.mControl == kControlPlayer && !v.mInGarageStall &&
           v.mFinishStatus != kFinishStatusDisqualified;
}

// ---- Layout checks: every field we read, every record size. ----
static_assert(sizeof(char*) == 8, "the game's pointer fields are 8 bytes: 64-bit builds only");

static_assert(sizeof(LockData) == 8);
static_assert(offsetof(LockData, mWaiters) == 0x00);
static_assert(offsetof(LockData, mBusy) == 0x04);

static_assert(sizeof(GenericInfo) == 332);
static_assert(offsetof(GenericInfo, mEventState) == 0x00);
static_assert(offsetof(GenericInfo, mGameFfbTorque) == 0x44);
static_assert(offsetof(GenericInfo, mGameWindow) == 0x48);
static_assert(offsetof(GenericInfo, mOptionsLocation) == 0x60);
static_assert(offsetof(GenericInfo, mOptionsPage) == 0x61);

static_assert(sizeof(ScoringInfo) == 548);
static_assert(offsetof(ScoringInfo, mTrackName) == 0x00);
static_assert(offsetof(ScoringInfo, mSession) == 0x40);
static_assert(offsetof(ScoringInfo, mResultsStreamPtr) == 0x60);
static_assert(offsetof(ScoringInfo, mNumVehicles) == 0x68);
static_assert(offsetof(ScoringInfo, mGamePhase) == 0x6C);
static_assert(offsetof(ScoringInfo, mInRealtime) == 0x73);
static_assert(offsetof(ScoringInfo, mVehicleScoringPtr) == 0x21C);

static_assert(sizeof(VehicleScoring) == 584);
static_assert(offsetof(VehicleScoring, mVehicleName) == 0x024);
static_assert(offsetof(VehicleScoring, mFinishStatus) == 0x067);
static_assert(offsetof(VehicleScoring, mIsPlayer) == 0x0C4);
static_assert(offsetof(VehicleScoring, mControl) == 0x0C5);
static_assert(offsetof(VehicleScoring, mVehicleClass) == 0x0C8);
static_assert(offsetof(VehicleScoring, mPitState) == 0x1C9);
static_assert(offsetof(VehicleScoring, mPitGroup) == 0x1E0);
static_assert(offsetof(VehicleScoring, mInGarageStall) == 0x1FB);
static_assert(offsetof(VehicleScoring, mVehicleFileName) == 0x220);

static_assert(sizeof(WheelTelemetry) == 260);
static_assert(offsetof(WheelTelemetry, mSuspensionDeflection) == 0x00);
static_assert(offsetof(WheelTelemetry, mRideHeight) == 0x08);
static_assert(offsetof(WheelTelemetry, mSuspForce) == 0x10);
static_assert(offsetof(WheelTelemetry, mBrakePressure) == 0x20);
static_assert(offsetof(WheelTelemetry, mWheelRotation) == 0x28);
static_assert(offsetof(WheelTelemetry, mPatchVelocityLat) == 0x30);
static_assert(offsetof(WheelTelemetry, mPatchVelocityLong) == 0x38);
static_assert(offsetof(WheelTelemetry, mGroundVelocityLong) == 0x48);
static_assert(offsetof(WheelTelemetry, mLateralForce) == 0x58);
static_assert(offsetof(WheelTelemetry, mTireLoad) == 0x68);
static_assert(offsetof(WheelTelemetry, mGripFract) == 0x70);
static_assert(offsetof(WheelTelemetry, mSurfaceType) == 0xB0);
static_assert(offsetof(WheelTelemetry, mUndeflectedRadiusCm) == 0xB3);
static_assert(offsetof(WheelTelemetry, mVerticalTireDeflection) == 0xB4);

static_assert(sizeof(VehicleTelemetry) == 1888);
static_assert(offsetof(VehicleTelemetry, mDeltaTime) == 0x004);
static_assert(offsetof(VehicleTelemetry, mElapsedTime) == 0x00C);
static_assert(offsetof(VehicleTelemetry, mVehicleName) == 0x020);
static_assert(offsetof(VehicleTelemetry, mTrackName) == 0x060);
static_assert(offsetof(VehicleTelemetry, mPosition) == 0x0A0);
static_assert(offsetof(VehicleTelemetry, mLocalVelocity) == 0x0B8);
static_assert(offsetof(VehicleTelemetry, mLocalAcceleration) == 0x0D0);
static_assert(offsetof(VehicleTelemetry, mLocalAngularVelocity) == 0x130);
static_assert(offsetof(VehicleTelemetry, mLocalAngularAcceleration) == 0x148);
static_assert(offsetof(VehicleTelemetry, mEngineRpm) == 0x164);
static_assert(offsetof(VehicleTelemetry, mThrottleRaw) == 0x184);
static_assert(offsetof(VehicleTelemetry, mBrakeRaw) == 0x18C);
static_assert(offsetof(VehicleTelemetry, mSteeringRaw) == 0x194);
static_assert(offsetof(VehicleTelemetry, mSteeringFiltered) == 0x1B4);
static_assert(offsetof(VehicleTelemetry, mSteeringShaftTorque) == 0x1C4);
static_assert(offsetof(VehicleTelemetry, mPhysicalSteeringWheelRange) == 0x2B4);
static_assert(offsetof(VehicleTelemetry, mWheel) == 0x350);
static_assert(offsetof(VehicleTelemetry, mWheel) + 1 * sizeof(WheelTelemetry) == 0x454);
static_assert(offsetof(VehicleTelemetry, mWheel) + 2 * sizeof(WheelTelemetry) == 0x558);
static_assert(offsetof(VehicleTelemetry, mWheel) + 3 * sizeof(WheelTelemetry) == 0x65C);

static_assert(sizeof(SharedDataBlock) == kSharedDataBlockSize);
static_assert(offsetof(SharedDataBlock, pad_4F4D4) == kGameDataSize);

// Alignment for a local copy of the block. The game's mapping starts on a page; a copy whose
// start lies a few bytes past a page boundary makes every region copy hit 4 KiB store/load
// aliasing in the string-move copy, which measured 15 times slower (57 instead of 4 us for a
// full grid). Page-aligned copies avoid it.
inline constexpr std::size_t kSharedCopyAlignment = 4096;
static_assert(offsetof(SharedDataBlock, mGeneric) == 0x0000);
static_assert(offsetof(SharedDataBlock, mPaths) == 0x014C);
static_assert(offsetof(SharedDataBlock, mScoring) == 0x0660);
static_assert(offsetof(SharedDataBlock, mResultsStreamSize) == 0x0888);
static_assert(offsetof(SharedDataBlock, mVehicleScoring) == 0x0890);
static_assert(offsetof(SharedDataBlock, mResultsStream) == 0xF5D0);
static_assert(offsetof(SharedDataBlock, mActiveVehicles) == 0x1F5D0);
static_assert(offsetof(SharedDataBlock, mPlayerVehicleIndex) == 0x1F5D1);
static_assert(offsetof(SharedDataBlock, mPlayerHasVehicle) == 0x1F5D2);
static_assert(offsetof(SharedDataBlock, mVehicleTelemetry) == 0x1F5D4);
