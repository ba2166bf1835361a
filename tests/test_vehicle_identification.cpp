/*
 * Checks how a car is identified from the texts the game supplies: class and brand from class name
 * and entry name, then the stored metadata that reports a change and asks a manufacturer source
 * for the brand. A recording source takes the place of the real lookup, so the tests can count
 * requests and resets and see the port used. Changes are stored by whichever caller comes first,
 * and other callers learn of them through a counter of their own. The last test runs the whole
 * path from the game's shared memory block to the log line.
 */
#include "ffb/FFBEngine.h"
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"
#include "logging/Logger.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "support/LoggedEngine.h"

namespace {

// Either text may be null, which has to be treated like a missing name.
struct ClassCase {
    const char* cls;
    const char* name;
    VehicleClass expected;
};

TEST(VehicleClassDetection, OrderedRules) {
    // The order of the rules is what these rows protect. A class text that is recognised wins over
    // the entry name, so GT3 Pro-Am stays LMGT3 although the entry is a 499P. Plain LMP2 still
    // looks at the entry name, where Derestricted selects the unrestricted variant.
    const ClassCase cases[] = {
        // The class name decides first, after upper-casing and trimming.
        {"Hypercar", "", VehicleClass::Hypercar},
        {"lmdh", "Anything", VehicleClass::Hypercar},
        {"Cadillac Racing", "Oreca 07", VehicleClass::Hypercar},
        {"  lmp2 elms \t", "", VehicleClass::LMP2Unrestricted},
        {"LMP2", "Team X Derestricted", VehicleClass::LMP2Unrestricted},
        {"LMP2", "Team X", VehicleClass::LMP2Restricted},
        {"LMP3", "Ligier", VehicleClass::LMP3},
        {"GTE Am", "", VehicleClass::GTE},
        {"GT3 Pro-Am", "Ferrari 499P", VehicleClass::LMGT3},  // before any entry-name rule
        // Then the entry name, group by group.
        {"", "Oreca 07 #22", VehicleClass::LMP2Unspecified},
        {"", "Porsche 911 GT3 R", VehicleClass::LMGT3},
        {nullptr, "Toyota GR010 #8", VehicleClass::Hypercar},
        {"", "Vanwall 680", VehicleClass::Hypercar},
        {"", "Duqueine D09", VehicleClass::LMP3},
        {"", "Porsche 911 RSR-19", VehicleClass::GTE},
        {"", "Ford Mustang", VehicleClass::LMGT3},
        {"Endurance", "Unknown Car", VehicleClass::Unknown},
        {"Endurance", "", VehicleClass::Unknown},
        {nullptr, nullptr, VehicleClass::Unknown},
    };
    for (const ClassCase& c : cases) {
        // Nulls are replaced in the message because streaming a null char pointer is undefined
        // behaviour.
        EXPECT_EQ(ClassFromNames(c.cls, c.name), c.expected)
            << "class '" << (c.cls ? c.cls : "(null)") << "' name '" << (c.name ? c.name : "(null)") << "'";
    }
}

TEST(VehicleClassDetection, DisplayNames) {
    EXPECT_STREQ(ClassDisplayName(VehicleClass::LMP2Unrestricted), "LMP2 Unrestricted");
    EXPECT_STREQ(ClassDisplayName(VehicleClass::LMGT3), "LMGT3");
    // A value outside the enumeration must give a usable text as well.
    EXPECT_STREQ(ClassDisplayName(static_cast<VehicleClass>(42)), "Unknown");
}

struct BrandCase {
    const char* cls;
    const char* name;
    const char* expected;
};

// Here the entry name comes first and the class text is only a fallback: Team Red in the porsche
// cup is a Porsche. Without an entry name the fallback is not used either, so class Ferrari with a
// null name stays Unknown.
TEST(VehicleBrandDetection, OrderedRulesAndClassFallback) {
    const BrandCase cases[] = {
        {"", "Ferrari 296 GT3", "Ferrari"},
        {"", "#07 Ligier", "Oreca"},  // the Oreca group comes before the Ligier group
        {"LMP2", "Team Blue #60", "Oreca"},
        {"", "  toyota gr010  ", "Toyota"},
        {"", "Proton Competition #99", "Porsche"},
        {"", "Cadillac V-Series.R", "Cadillac"},
        {"", "Isotta Fraschini Tipo 6", "Isotta Fraschini"},
        {"", "Aston Martin Vantage", "Aston Martin"},
        {"", "Corvette Z06", "Corvette"},
        {"", "Lexus RC F", "Lexus"},
        {"", "Duqueine D08", "Duqueine"},
        {"Ginetta Cup", "Team Green", "Ginetta"},
        {"porsche cup", "Team Red", "Porsche"},
        {"Hypercar", "Team Red", "Unknown"},
        {nullptr, "Team Red", "Unknown"},
        {"Ferrari", nullptr, "Unknown"},  // no entry name at all
    };
    for (const BrandCase& c : cases) {
        EXPECT_EQ(BrandFromNames(c.cls, c.name), c.expected)
            << "class '" << (c.cls ? c.cls : "(null)") << "' name '" << (c.name ? c.name : "(null)") << "'";
    }
}

// Notes each call and never answers a request. The brand changes only when a test sets it or a
// reset wipes it, which makes visible whether a caller read it before or after the reset.
class RecordingSource : public ManufacturerSource {
public:
    void ResetManufacturer() override {
        current = "Unknown";
        ++resets;
    }
    void RequestManufacturer(int port, const std::string& name) override {
        requests.push_back(name);
        lastPort = port;
    }
    std::string Manufacturer() override { return current; }

    std::string current = "Unknown";
    int resets = 0;
    int lastPort = 0;
    std::vector<std::string> requests;
};

// Walks one metadata object through a series of calls, each building on what the one before
// stored. The return value tells whether class or entry name changed, while a brand request goes
// out only for a new entry name.
TEST(VehicleMetadataUpdate, ChangesRequestsAndTrack) {
    RecordingSource rest;
    VehicleMetadata meta;
    meta.manufacturer = &rest;

    EXPECT_TRUE(UpdateVehicleMetadata(meta, "LMP2", "Oreca 07 #22", "Spa"));
    EXPECT_EQ(meta.vehicleClass, VehicleClass::LMP2Restricted);
    EXPECT_STREQ(meta.trackName, "Spa");
    ASSERT_EQ(rest.requests.size(), 1u);
    // No port was set on the metadata, so this is its default.
    EXPECT_EQ(rest.lastPort, 6397);

    // Same texts again: nothing changes, no request.
    EXPECT_FALSE(UpdateVehicleMetadata(meta, "LMP2", "Oreca 07 #22", "Spa"));
    // A track change alone is stored but is no change.
    EXPECT_FALSE(UpdateVehicleMetadata(meta, "LMP2", "Oreca 07 #22", "Monza"));
    EXPECT_STREQ(meta.trackName, "Monza");
    // Another car of the same class is a change and starts one request.
    EXPECT_TRUE(UpdateVehicleMetadata(meta, "LMP2", "Oreca 07 #28 Derestricted", "Monza"));
    EXPECT_EQ(meta.vehicleClass, VehicleClass::LMP2Unrestricted);
    // A class change alone re-derives the class without a request.
    EXPECT_TRUE(UpdateVehicleMetadata(meta, "LMP2 ELMS", "Oreca 07 #28 Derestricted", "Monza"));
    // Two entry names were seen, #22 and #28, hence two requests. The class change in between the
    // checks added none.
    EXPECT_EQ(rest.requests.size(), 2u);
    // Each request comes with a reset, so the old car's brand is not taken for the new one's.
    EXPECT_EQ(rest.resets, 2);
    // Missing texts change nothing.
    EXPECT_FALSE(UpdateVehicleMetadata(meta, nullptr, nullptr, nullptr));
    EXPECT_STREQ(meta.vehicleName, "Oreca 07 #28 Derestricted");
}

// The manufacturer request asks the game on the port the settings name, like the steering lock.
TEST(VehicleMetadataUpdate, ManufacturerRequestUsesTheRestPortSetting) {
    // Declared before the engine so that it outlives it, since the engine's services hold its
    // address.
    RecordingSource rest;
    EngineServices services = LoggedEngineServices();
    services.manufacturer = &rest;
    FFBEngine engine{services};
    EngineSettings settings;
    settings.rest_api_port = 7001;
    engine.ApplySettings(settings);
    EXPECT_TRUE(engine.IdentifyVehicle("GT3", "Car A #5", "Spa"));
    EXPECT_EQ(rest.lastPort, 7001);

    settings.rest_api_port = 6500;
    engine.ApplySettings(settings);
    // A different entry name is needed, because the same car would cause no request and the new
    // port would not show.
    EXPECT_TRUE(engine.IdentifyVehicle("GT3", "Car B #7", "Spa"));
    EXPECT_EQ(rest.lastPort, 6500);
}

// The name is stored in a 64-byte field, so 80 characters are cut to 63 and a terminator. The
// comparison must allow for that cut. Comparing the full text with the stored one would report a
// change, and send a request, on every call.
TEST(VehicleMetadataUpdate, LongNameIsOneChangeNotOnePerCall) {
    RecordingSource rest;
    VehicleMetadata meta;
    meta.manufacturer = &rest;
    const std::string longName(80, 'X');
    EXPECT_TRUE(UpdateVehicleMetadata(meta, "GT3", longName.c_str(), nullptr));
    EXPECT_FALSE(UpdateVehicleMetadata(meta, "GT3", longName.c_str(), nullptr));
    EXPECT_EQ(std::string(meta.vehicleName), longName.substr(0, 63));
    EXPECT_EQ(rest.requests.size(), 1u);
}

TEST(VehicleMetadataUpdate, LaterCallerSeesEachChangeOnce) {
    RecordingSource rest;
    VehicleMetadata meta;
    meta.manufacturer = &rest;
    // Each interested caller keeps such a value. TakeVehicleChange compares it with the metadata
    // and brings it up to date, so callers do not take changes away from each other.
    uint32_t engineSeen = 0;
    // The force loop's call stores the change; the engine's own call then returns false, but
    // the engine still learns of the change exactly once.
    EXPECT_TRUE(UpdateVehicleMetadata(meta, "Hypercar", "Porsche 963", nullptr));
    EXPECT_FALSE(UpdateVehicleMetadata(meta, "Hypercar", "Porsche 963", nullptr));
    EXPECT_TRUE(TakeVehicleChange(meta, engineSeen));
    EXPECT_FALSE(TakeVehicleChange(meta, engineSeen));
    EXPECT_TRUE(UpdateVehicleMetadata(meta, "Hypercar", "Toyota GR010", nullptr));
    EXPECT_TRUE(TakeVehicleChange(meta, engineSeen));
}

void SetText(char* field, size_t size, const std::string& text) {
    // Clearing the whole field first keeps the tail of a longer earlier text from showing behind a
    // shorter one.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));  // may fill the field without NUL
}

TEST(VehicleChangeCheck, LogsOncePerCarWithTheBrandKnownBefore) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("rimtor_vehicle_" + std::to_string(::getpid()));
    // The logger is a single shared object, so a log opened by an earlier test has to be closed
    // before this one is opened.
    Logger::Instance().Close();
    fs::remove_all(dir);
    Logger::Instance().Init("vehicle.log", dir.string(), false);

    // Lives on the heap because the block carries the arrays for all cars. Zeroed bytes mean no
    // player car and empty texts.
    auto block = std::make_unique<SharedDataBlock>();
    std::memset(block.get(), 0, sizeof(SharedDataBlock));
    RecordingSource rest;
    rest.current = "Ferrari";  // what REST knew about the previous car
    VehicleMetadata meta;
    meta.manufacturer = &rest;

    // No player car: only the track is taken, no change.
    SetText(block->mScoring.mTrackName, 64, "Le Mans");
    EXPECT_FALSE(CheckVehicleChange(meta, *block));
    EXPECT_STREQ(meta.trackName, "Le Mans");

    block->mPlayerHasVehicle = 1;
    // An index other than 0 shows that the player's own entry is read, not simply the first.
    block->mPlayerVehicleIndex = 3;
    VehicleScoring& v = block->mVehicleScoring[3];
    SetText(v.mVehicleName, 64, "Porsche 963 #6");
    SetText(v.mVehicleClass, 32, "Hypercar");
    SetText(v.mPitGroup, 24, "Group 6");
    SetText(v.mVehicleFileName, 32, std::string(32, 'F'));  // no NUL inside the field
    EXPECT_TRUE(CheckVehicleChange(meta, *block));
    EXPECT_FALSE(CheckVehicleChange(meta, *block));
    EXPECT_EQ(meta.vehicleClass, VehicleClass::Hypercar);

    // An index outside the arrays is no car at all.
    block->mPlayerVehicleIndex = 104;
    // The arrays hold 104 cars, so 103 is the last valid index and 104 the first that must not be
    // used for access.
    EXPECT_FALSE(CheckVehicleChange(meta, *block));

    const std::string log = ReadTextFile(Logger::Instance().Path());
    EXPECT_EQ(CountOf(log, "[Metadata] Vehicle Change Detected"), 1u);
    // The 32 letters followed directly by the closing quote prove that reading stopped at the end
    // of the unterminated field. Ferrari shows that the brand was read before the reset for the
    // new car.
    EXPECT_NE(log.find("[Metadata] Vehicle Change Detected: 'Porsche 963 #6' (Class: 'Hypercar', PitGroup: "
                       "'Group 6', Filename: '" +
                       std::string(32, 'F') + "', REST Brand: 'Ferrari')"),
              std::string::npos)
        << log;
    // Closing comes before the removal, so that nothing keeps writing into a deleted directory.
    Logger::Instance().Close();
    fs::remove_all(dir);
}

}  // namespace
