// The layout is checked at compile time; these tests check it from the other side: values put
// at the game's raw byte offsets must come out of the named fields, which also catches an offset
// whose compile-time check was written with the same mistake as the field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameNames.h"
#include "game/SharedMemoryLayout.h"

namespace {

// Writes known values at raw byte offsets in a zeroed block and reads them back through the
// struct's fields. Two tables carry this: a row pairs an offset and a type or size with a small
// function that reads the matching field, and one test fills the block from both tables before it
// compares anything. Helper functions turn record and wheel indices into block offsets. The
// remaining tests check where the last wheel ends, how the player's car is looked up, who may
// drive, and the names given to numeric codes.
constexpr std::size_t kScoringBase = 0x0660;
constexpr std::size_t kVehicleScoringBase = 0x0890;
// The bases fit together: 104 scoring records of 584 bytes from 0x0890 end at 0xF5D0, where the
// 65536-byte results stream starts. That ends at 0x1F5D0, and four bytes later the telemetry
// records begin.
constexpr std::size_t kVehicleTelemetryBase = 0x1F5D4;
// Counted from the start of a telemetry record, not of the block. Four wheels of 260 bytes from
// 0x350 (848) end at 1888, the size of the whole record.
constexpr std::size_t kWheelBase = 0x350;

// Records away from index 0, so a wrong array stride shows.
constexpr std::size_t kScoringIdx = 57;
// The last valid index, so a stride error adds up as far as it can: one byte too many per record
// moves these fields by 103 bytes.
constexpr std::size_t kTelemetryIdx = 103;

// The strides here are plain numbers instead of sizeof, because a struct of the wrong size would
// otherwise move the expected offset along with the field and hide the error. Record 57 starts at
// 2192 + 57 * 584 = 35480.
constexpr std::size_t ScoringRec(std::size_t off) { return kVehicleScoringBase + kScoringIdx * 584 + off; }
constexpr std::size_t TelemetryRec(std::size_t off) { return kVehicleTelemetryBase + kTelemetryIdx * 1888 + off; }
// Wheel(2, 0x68) lies 848 + 2 * 260 + 104 = 1472 bytes into the telemetry record.
constexpr std::size_t Wheel(std::size_t wheel, std::size_t off) { return TelemetryRec(kWheelBase + wheel * 260 + off); }

// The type as it is stored in the block. It decides how many bytes PutNumber writes and in which
// encoding, independently of the type the struct declares.
enum class Kind { F64, F32, I32, U32, U64, U8, I8 };

struct NumericField {
    const char* name;
    std::size_t offset;  // from the start of the block
    Kind kind;
    // Returns a double whatever the field's type, so that one table can hold them all. The small
    // test values convert without rounding, which allows an exact comparison.
    std::function<double(const SharedDataBlock&)> read;
};

struct TextField {
    const char* name;
    std::size_t offset;
    // Includes the terminating NUL, so the longest text is one character shorter.
    std::size_t size;
    std::function<const char*(const SharedDataBlock&)> read;
};

// The block is over 300 KB, so it lives on the heap. The memset clears it byte by byte, whatever
// initial values the members may have.
std::unique_ptr<SharedDataBlock> ZeroedBlock() {
    auto block = std::make_unique<SharedDataBlock>();
    std::memset(block.get(), 0, sizeof(SharedDataBlock));
    return block;
}

// T sets the number of bytes written, so callers must cast to the exact stored type first. The
// copy goes through memcpy because offsets need not be aligned: mVehicleScoringPtr sits at 0x660 +
// 0x21C = 0x87C, which is not a multiple of 8. A failed ASSERT_LE returns from this function only,
// before the write; the caller carries on.
template <typename T>
void Put(SharedDataBlock& block, std::size_t offset, T value) {
    ASSERT_LE(offset + sizeof(T), sizeof(SharedDataBlock));
    std::memcpy(reinterpret_cast<unsigned char*>(&block) + offset, &value, sizeof(T));
}

void PutNumber(SharedDataBlock& block, const NumericField& f, double v) {
    switch (f.kind) {
        case Kind::F64: Put(block, f.offset, v); break;
        case Kind::F32: Put(block, f.offset, static_cast<float>(v)); break;
        case Kind::I32: Put(block, f.offset, static_cast<std::int32_t>(v)); break;
        case Kind::U32: Put(block, f.offset, static_cast<std::uint32_t>(v)); break;
        case Kind::U64: Put(block, f.offset, static_cast<std::uint64_t>(v)); break;
        case Kind::U8: Put(block, f.offset, static_cast<std::uint8_t>(v)); break;
        case Kind::I8: Put(block, f.offset, static_cast<std::int8_t>(v)); break;
    }
}

// The expression is pasted into a lambda whose parameter is called b, so each row has to reach its
// field through b. Pointer fields are cast to an integer in their row first, as a pointer does not
// convert to double.
#define F(name, off, kind, expr)                                                     \
    NumericField {                                                                   \
        name, off, Kind::kind, [](const SharedDataBlock& b) { return double(expr); } \
    }

// Built once on the first call and shared afterwards. A row's position determines its test value,
// so inserting a row renumbers the later ones, for writing and reading alike.
const std::vector<NumericField>& NumericFields() {
    static const std::vector<NumericField> fields = {
        F("mEventState[0]", 0x00, U32, b.mGeneric.mEventState[0]),
        F("mEventState[10]", 0x28, U32, b.mGeneric.mEventState[10]),
        F("mEventState[15]", 0x3C, U32, b.mGeneric.mEventState[15]),
        F("mGameFfbTorque", 0x44, F32, b.mGeneric.mGameFfbTorque),
        F("mGameWindow", 0x48, U64, b.mGeneric.mGameWindow),
        F("mOptionsLocation", 0x60, U8, b.mGeneric.mOptionsLocation),

        F("mSession", kScoringBase + 0x40, I32, b.mScoring.mSession),
        F("mNumVehicles", kScoringBase + 0x68, I32, b.mScoring.mNumVehicles),
        F("mGamePhase", kScoringBase + 0x6C, U8, b.mScoring.mGamePhase),
        F("mInRealtime", kScoringBase + 0x73, U8, b.mScoring.mInRealtime),
        F("mResultsStreamPtr", kScoringBase + 0x60, U64,
          reinterpret_cast<std::uintptr_t>(b.mScoring.mResultsStreamPtr)),
        F("mVehicleScoringPtr", kScoringBase + 0x21C, U64,
          reinterpret_cast<std::uintptr_t>(b.mScoring.mVehicleScoringPtr)),

        F("mResultsStreamSize", 0x0888, U64, b.mResultsStreamSize),
        F("mActiveVehicles", 0x1F5D0, U8, b.mActiveVehicles),
        F("mPlayerVehicleIndex", 0x1F5D1, U8, b.mPlayerVehicleIndex),
        F("mPlayerHasVehicle", 0x1F5D2, U8, b.mPlayerHasVehicle),

        F("mFinishStatus", ScoringRec(0x067), I8, b.mVehicleScoring[kScoringIdx].mFinishStatus),
        F("mIsPlayer", ScoringRec(0x0C4), U8, b.mVehicleScoring[kScoringIdx].mIsPlayer),
        F("mControl", ScoringRec(0x0C5), I8, b.mVehicleScoring[kScoringIdx].mControl),
        F("mPitState", ScoringRec(0x1C9), U8, b.mVehicleScoring[kScoringIdx].mPitState),
        F("mInGarageStall", ScoringRec(0x1FB), U8, b.mVehicleScoring[kScoringIdx].mInGarageStall),

#define T(field) b.mVehicleTelemetry[kTelemetryIdx].field
        F("mDeltaTime", TelemetryRec(0x004), F64, T(mDeltaTime)),
        F("mElapsedTime", TelemetryRec(0x00C), F64, T(mElapsedTime)),
        F("mPosition[0]", TelemetryRec(0x0A0), F64, T(mPosition[0])),
        F("mPosition[2]", TelemetryRec(0x0B0), F64, T(mPosition[2])),
        F("mLocalVelocity[2]", TelemetryRec(0x0C8), F64, T(mLocalVelocity[2])),
        F("mLocalAcceleration[0]", TelemetryRec(0x0D0), F64, T(mLocalAcceleration[0])),
        F("mLocalAcceleration[2]", TelemetryRec(0x0E0), F64, T(mLocalAcceleration[2])),
        F("mLocalAngularVelocity[1]", TelemetryRec(0x138), F64, T(mLocalAngularVelocity[1])),
        F("mLocalAngularAcceleration[1]", TelemetryRec(0x150), F64, T(mLocalAngularAcceleration[1])),
        F("mEngineRpm", TelemetryRec(0x164), F64, T(mEngineRpm)),
        F("mThrottleRaw", TelemetryRec(0x184), F64, T(mThrottleRaw)),
        F("mBrakeRaw", TelemetryRec(0x18C), F64, T(mBrakeRaw)),
        F("mSteeringRaw", TelemetryRec(0x194), F64, T(mSteeringRaw)),
        F("mSteeringFiltered", TelemetryRec(0x1B4), F64, T(mSteeringFiltered)),
        F("mSteeringShaftTorque", TelemetryRec(0x1C4), F64, T(mSteeringShaftTorque)),
        F("mPhysicalSteeringWheelRange", TelemetryRec(0x2B4), F32, T(mPhysicalSteeringWheelRange)),

        // Every wheel field on the rear-left wheel, plus one field on each wheel for the order.
        F("RL mSuspensionDeflection", Wheel(2, 0x00), F64, T(mWheel[2].mSuspensionDeflection)),
        F("RL mRideHeight", Wheel(2, 0x08), F64, T(mWheel[2].mRideHeight)),
        F("RL mSuspForce", Wheel(2, 0x10), F64, T(mWheel[2].mSuspForce)),
        F("RL mBrakePressure", Wheel(2, 0x20), F64, T(mWheel[2].mBrakePressure)),
        F("RL mWheelRotation", Wheel(2, 0x28), F64, T(mWheel[2].mWheelRotation)),
        F("RL mPatchVelocityLat", Wheel(2, 0x30), F64, T(mWheel[2].mPatchVelocityLat)),
        F("RL mPatchVelocityLong", Wheel(2, 0x38), F64, T(mWheel[2].mPatchVelocityLong)),
        F("RL mGroundVelocityLong", Wheel(2, 0x48), F64, T(mWheel[2].mGroundVelocityLong)),
        F("RL mLateralForce", Wheel(2, 0x58), F64, T(mWheel[2].mLateralForce)),
        F("RL mTireLoad", Wheel(2, 0x68), F64, T(mWheel[2].mTireLoad)),
        F("RL mGripFract", Wheel(2, 0x70), F64, T(mWheel[2].mGripFract)),
        F("RL mSurfaceType", Wheel(2, 0xB0), U8, T(mWheel[2].mSurfaceType)),
        F("RL mUndeflectedRadiusCm", Wheel(2, 0xB3), U8, T(mWheel[2].mUndeflectedRadiusCm)),
        F("RL mVerticalTireDeflection", Wheel(2, 0xB4), F64, T(mWheel[2].mVerticalTireDeflection)),
        F("FL mTireLoad", Wheel(0, 0x68), F64, T(mWheel[0].mTireLoad)),
        F("FR mTireLoad", Wheel(1, 0x68), F64, T(mWheel[1].mTireLoad)),
        F("RR mTireLoad", Wheel(3, 0x68), F64, T(mWheel[3].mTireLoad)),
        F("RR mVerticalTireDeflection", Wheel(3, 0xB4), F64, T(mWheel[3].mVerticalTireDeflection)),
#undef T
    };
    return fields;
}
#undef F

// Here the expression has to yield a char pointer into the block itself, which stays valid only as
// long as the block does.
#define TF(name, off, size, expr)                                                     \
    TextField {                                                                       \
        name, off, size, [](const SharedDataBlock& b) -> const char* { return expr; } \
    }

const std::vector<TextField>& TextFields() {
    static const std::vector<TextField> fields = {
        TF("mOptionsPage", 0x61, 31, b.mGeneric.mOptionsPage),
        TF("mTrackName", kScoringBase + 0x00, 64, b.mScoring.mTrackName),
        TF("scoring mVehicleName", ScoringRec(0x024), 64, b.mVehicleScoring[kScoringIdx].mVehicleName),
        TF("mVehicleClass", ScoringRec(0x0C8), 32, b.mVehicleScoring[kScoringIdx].mVehicleClass),
        TF("mPitGroup", ScoringRec(0x1E0), 24, b.mVehicleScoring[kScoringIdx].mPitGroup),
        TF("mVehicleFileName", ScoringRec(0x220), 32, b.mVehicleScoring[kScoringIdx].mVehicleFileName),
        TF("telemetry mVehicleName", TelemetryRec(0x020), 64, b.mVehicleTelemetry[kTelemetryIdx].mVehicleName),
        TF("telemetry mTrackName", TelemetryRec(0x060), 64, b.mVehicleTelemetry[kTelemetryIdx].mTrackName),
        TF("mResultsStream", 0xF5D0, 65536, b.mResultsStream),
    };
    return fields;
}
#undef TF

// All values go in first and are read back afterwards, so a field that reads a neighbour's bytes
// sees the neighbour's (different) value instead of passing by luck.
TEST(SharedLayout, ValuesAtRawOffsetsComeOutOfTheNamedFields) {
    auto block = ZeroedBlock();
    const auto& numbers = NumericFields();
    const auto& texts = TextFields();

    // Distinct small integers fit every width, also i8; floats get a fraction to test the bits.
    auto valueOf = [](std::size_t i, Kind k) {
        // Counting from 1 keeps zero out of the test values, so a field that reads untouched bytes
        // cannot pass. The 55 rows stay well below 127, the limit for the i8 fields.
        const double base = static_cast<double>(i + 1);
        // A quarter is exact in binary, so 1.25 comes back from a float unchanged and EXPECT_EQ
        // needs no tolerance.
        return (k == Kind::F64 || k == Kind::F32) ? base + 0.25 : base;
    };
    for (std::size_t i = 0; i < numbers.size(); ++i) PutNumber(*block, numbers[i], valueOf(i, numbers[i].kind));
    for (const auto& t : texts) {
        // A text that fills its field up to the NUL shows a field that is too short or shifted.
        std::string s = std::string(t.name).substr(0, t.size - 1);
        // For mPitGroup with 24 bytes this gives the 9 letters of the name, 14 times x, and the
        // NUL in the last byte.
        s.resize(t.size - 1, 'x');
        // Copies the NUL as well, which is why the length is size() + 1.
        std::memcpy(reinterpret_cast<unsigned char*>(block.get()) + t.offset, s.c_str(), s.size() + 1);
    }

    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i].read(*block), valueOf(i, numbers[i].kind)) << numbers[i].name;
    for (const auto& t : texts) {
        std::string s = std::string(t.name).substr(0, t.size - 1);
        s.resize(t.size - 1, 'x');
        // The string is read up to the first NUL, so a field that starts a byte late loses its
        // first letter and one that starts early picks up a foreign byte or comes out empty.
        EXPECT_EQ(std::string(t.read(*block)), s) << t.name;
    }
}

TEST(SharedLayout, ObjectEndsWhereTheGameSays) {
    auto block = ZeroedBlock();
    // The last byte of the last wheel of the last car is the fourth byte before the end.
    const auto* lastWheelEnd = reinterpret_cast<const unsigned char*>(
                                   &block->mVehicleTelemetry[kMaxVehicles - 1].mWheel[3]) +
                               sizeof(WheelTelemetry);
    // The pointer is one past the wheel, so the difference is the end offset: 128468 + 104 * 1888
    // = 324820, or 0x4F4D4.
    EXPECT_EQ(lastWheelEnd - reinterpret_cast<const unsigned char*>(block.get()), 0x4F4D4);
    EXPECT_EQ(sizeof(SharedDataBlock), 0x4F4D8u);
}

// Flag and index are tested together: index 103 is the last accepted one, 104 the first refused,
// and a clear flag refuses even a valid index such as 5.
TEST(SharedLayout, PlayerLookupNeedsTheFlagAndAnIndexInsideTheArrays) {
    struct Case {
        std::uint8_t hasVehicle;
        std::uint8_t index;
        int expected;
    };
    const Case cases[] = {
        {0, 5, -1},   {1, 5, 5},    {1, 0, 0},    {1, 103, 103},
        {1, 104, -1}, {1, 255, -1}, {0, 200, -1}, {0x80, 7, 7},  // any non-zero byte means true
    };
    auto block = ZeroedBlock();
    for (const Case& c : cases) {
        // The block is reused for all cases, so both inputs are set afresh in each round.
        block->mPlayerHasVehicle = c.hasVehicle;
        block->mPlayerVehicleIndex = c.index;
        SCOPED_TRACE(testing::Message() << "has=" << int(c.hasVehicle) << " index=" << int(c.index));
        EXPECT_EQ(PlayerVehicleIndex(*block), c.expected);
        // A refused case has -1 as its expected index, so it must not reach the array accesses in
        // the other branch.
        if (c.expected < 0) {
            EXPECT_EQ(PlayerTelemetry(*block), nullptr);
            EXPECT_EQ(PlayerScoring(*block), nullptr);
        } else {
            // Compares addresses, not contents: the records are all zero here, so a wrong one
            // would look the same.
            EXPECT_EQ(PlayerTelemetry(*block), &block->mVehicleTelemetry[c.expected]);
            EXPECT_EQ(PlayerScoring(*block), &block->mVehicleScoring[c.expected]);
        }
    }
}

TEST(SharedLayout, AllowedToDriveOnlyForTheLocalPlayerOutOfTheGarageAndNotDisqualified) {
    struct Case {
        const char* what;
        std::uint8_t isPlayer;
        std::int8_t control;
        std::uint8_t inGarage;
        std::int8_t finish;
        bool expected;
    };
    // Each row after the first changes a single input of the "driving" row, so a wrong result
    // points straight at the condition behind it.
    const Case cases[] = {
        {"driving", 1, 0, 0, 0, true},
        {"non-zero true byte", 0xFF, 0, 0, 0, true},
        {"finished but not disqualified", 1, 0, 0, 1, true},
        {"not the player", 0, 0, 0, 0, false},
        {"AI control", 1, 1, 0, 0, false},
        {"nobody in control", 1, -1, 0, 0, false},
        {"in garage stall", 1, 0, 2, 0, false},
        {"disqualified", 1, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        // The braces zero the fields that the case does not set.
        VehicleScoring v{};
        v.mIsPlayer = c.isPlayer;
        v.mControl = c.control;
        v.mInGarageStall = c.inGarage;
        v.mFinishStatus = c.finish;
        EXPECT_EQ(IsAllowedToDrive(v), c.expected) << c.what;
    }
}

TEST(GameNames, EveryLookupNamesItsValuesAndCallsTheRestUnknown) {
    struct Case {
        const char* (*lookup)(int);
        int value;
        const char* expected;
    };
    // The rows sit on both sides of the range edges, for example 4 and 5 between practice and
    // qualifying. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int before the minus is applied.
    const Case cases[] = {
        {OptionsLocationName, 0, "Main UI"},
        {OptionsLocationName, 1, "Track Loading"},
        {OptionsLocationName, 2, "Monitor (Garage)"},
        {OptionsLocationName, 3, "On Track"},
        {OptionsLocationName, 4, "Unknown"},
        {OptionsLocationName, 255, "Unknown"},
        {OptionsLocationName, -1, "Unknown"},

        {SessionName, -1, "Unknown"},
        {SessionName, 0, "Test Day"},
        {SessionName, 1, "Practice"},
        {SessionName, 4, "Practice"},
        {SessionName, 5, "Qualifying"},
        {SessionName, 8, "Qualifying"},
        {SessionName, 9, "Warmup"},
        {SessionName, 10, "Race"},
        {SessionName, 13, "Race"},
        {SessionName, 14, "Unknown"},
        {SessionName, 2147483647, "Unknown"},

        {GamePhaseName, 0, "Before Session"},
        {GamePhaseName, 1, "Reconnaissance"},
        {GamePhaseName, 2, "Grid Walk"},
        {GamePhaseName, 3, "Formation"},
        {GamePhaseName, 4, "Countdown"},
        {GamePhaseName, 5, "Green Flag"},
        {GamePhaseName, 6, "Full Course Yellow"},
        {GamePhaseName, 7, "Stopped"},
        {GamePhaseName, 8, "Over"},
        {GamePhaseName, 9, "Paused"},
        {GamePhaseName, 10, "Unknown"},
        {GamePhaseName, 12, "Unknown"},
        {GamePhaseName, -1, "Unknown"},

        {ControlName, -2, "Unknown"},
        {ControlName, -1, "Nobody"},
        {ControlName, 0, "Player"},
        {ControlName, 1, "AI"},
        {ControlName, 2, "Remote"},
        {ControlName, 3, "Replay"},
        {ControlName, 4, "Unknown"},
        {ControlName, 2147483647, "Unknown"},
        {ControlName, -2147483647 - 1, "Unknown"},

        {PitStateName, 0, "None"},
        {PitStateName, 1, "Request"},
        {PitStateName, 2, "Entering"},
        {PitStateName, 3, "Stopped"},
        {PitStateName, 4, "Exiting"},
        {PitStateName, 5, "Unknown"},
        {PitStateName, -1, "Unknown"},

        {EventName, SME_ENTER, "SME_ENTER"},
        {EventName, SME_EXIT_REALTIME, "SME_EXIT_REALTIME"},
        {EventName, SME_STARTUP, "SME_STARTUP"},
        {EventName, SME_UPDATE_SCORING, "Unknown"},
        {EventName, SME_UPDATE_TELEMETRY, "Unknown"},
        {EventName, SME_INIT_APPLICATION, "SME_INIT_APPLICATION"},
        {EventName, SME_UNINIT_APPLICATION, "SME_UNINIT_APPLICATION"},
        {EventName, SME_UPDATE_PATHS, "Unknown"},
        {EventName, 15, "Unknown"},
        {EventName, 16, "Unknown"},
        {EventName, -1, "Unknown"},
    };
    // EXPECT_STREQ compares the characters; comparing the pointers would depend on whether equal
    // literals share storage.
    for (const Case& c : cases)
        EXPECT_STREQ(c.lookup(c.value), c.expected) << "value " << c.value << ", expected " << c.expected;
}

}  // namespace
