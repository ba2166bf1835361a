// The wheelbase recognised by its USB id: the table's look-up, the ids the platforms report, the
// offer of its rated torque for Wheelbase Max Torque, what a yes or a no does, and the answers kept
// in config.ini.
#include "ConfigTestSupport.h"

#include "config/WheelbaseAnswers.h"
#include "core/WheelbaseOffer.h"
#include "io/DeviceDirectory.h"
#include "io/DirectInputFFB.h"
#include "io/UsbId.h"
#include "io/VirtualWheel.h"
#include "io/WheelbaseTable.h"

#include <string>
#include <vector>

namespace {

using namespace config_test;

// "Moza R16=16, Moza R21=21".
std::string Models(const WheelbaseMatch& m) {
    // Flattens a match into one string, so a single comparison checks the names, the torques and
    // their order. An unknown id gives an empty string, and a model without a rated torque shows
    // as 0.
    std::string out;
    for (const WheelbaseModel& model : m.models) {
        if (!out.empty()) out += ", ";
        char nm[16];
        // Six significant digits hide the float's rounding: 3.9f prints as 3.9 and 16 has no
        // decimals.
        std::snprintf(nm, sizeof nm, "%g", static_cast<double>(model.rated_nm));
        out += WheelbaseName(model) + "=" + nm;
    }
    return out;
}

// An evdev-style wheel GUID: vendor and product in Data1, the unique id's hash in Data4.
Guid WheelGuid(uint16_t vendor, uint16_t product, uint8_t hash = 1, uint16_t data3 = 0) {
    Guid g;
    // Vendor goes in the high half: 0x346e and 0x0002 give 0x346E0002. The tests vary hash to
    // stand for another wheel of the same model, and data3 to get the older GUID form.
    g.Data1 = static_cast<uint32_t>(vendor) << 16 | product;
    g.Data2 = 3;
    g.Data3 = data3;
    g.Data4[7] = hash;
    return g;
}

// Keeps the GUID and the USB id in agreement, since an offer uses both: the id finds the model,
// the GUID finds an earlier answer.
DeviceInfo Base(uint16_t vendor, uint16_t product, uint8_t hash = 1) {
    return DeviceInfo{WheelGuid(vendor, product, hash), "Wheel", UsbId{vendor, product}};
}

TEST(WheelbaseTable, FindsTheBaseByItsIdOrItsOtherModesAndNothingElse) {
    struct Case {
        UsbId id;
        const char* models;  // empty: unknown
        bool otherMode;
    } cases[] = {
        {{0x346e, 0x0002}, "Moza R9=9", false},
        {{0x346e, 0x0012}, "Moza R9=9", true},  // alternate mode
        {{0x346e, 0x0005}, "Moza R3=3.9", false},
        {{0x346e, 0x0000}, "Moza R16=16, Moza R21=21", false},
        {{0x346e, 0x0010}, "Moza R16=16, Moza R21=21", true},
        {{0x0eb7, 0x0020},
         "Fanatec CSL DD=5, Fanatec CSL DD with Boost Kit=8, Fanatec GT DD Pro=8, Fanatec ClubSport DD=12, "
         "Fanatec ClubSport DD+=15",
         false},
        {{0x044f, 0xb66d}, "Thrustmaster T300RS=4, Thrustmaster T-GT II=6", false},
        {{0x044f, 0xb696}, "Thrustmaster T818=10, Thrustmaster T248=0, Thrustmaster T128=0", false},
        {{0x046d, 0xc268}, "Logitech G PRO=11", false},
        {{0x0483, 0x0522}, "Simagic Alpha Mini=10, Simagic Alpha=15, Simagic Alpha U=23", false},
        {{0x0483, 0xa355}, "VRS DirectForce Pro=20", false},  // same vendor id, another product
        {{0x16d0, 0x0d5f}, "Simucube 2 Ultimate=32", false},
        {{0x2433, 0xf306}, "Asetek Tony Kanaan=27", false},
        {{0x346e, 0x0003}, "", false},  // a Moza product that is no base of the table
        {{0x346e, 0x0099}, "", false},
        {{0x0eb7, 0x0030}, "", false},  // 0x0020 + 0x10: only Moza has that mode
        {{0x046d, 0xc25f}, "", false},
        {{0x0000, 0x0000}, "", false},  // the platform gave no id: not the Moza R16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UsbIdText(c.id));
        const WheelbaseMatch m = FindWheelbase(c.id);
        EXPECT_EQ(Models(m), c.models);
        // The expected string doubles as the flag: a row with no models must also report itself as
        // unknown.
        EXPECT_EQ(m.Known(), c.models[0] != '\0');
        EXPECT_EQ(m.other_mode, c.otherMode);
    }
}

TEST(UsbId, ReadFromDirectInputsProductGuidOnlyInItsHidForm) {
    // Here the product is in the high half and the vendor in the low one, the reverse of
    // WheelGuid: 0x0002346e reads as vendor 346e, product 0002.
    const Guid r9Product{0x0002346e, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
    EXPECT_EQ(UsbIdFromProductGuid(r9Product), (UsbId{0x346e, 0x0002}));
    EXPECT_EQ(UsbIdText(UsbIdFromProductGuid(Guid{0xb66e044f, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}})),
              "044f:b66e");
    // Each variant spoils one part of a valid GUID, first the last letter of the PIDVID tail and
    // then Data2, so either one alone must be enough to refuse it.
    Guid other = r9Product;
    other.Data4[7] = 'X';
    EXPECT_FALSE(UsbIdFromProductGuid(other).Known());
    other = r9Product;
    other.Data2 = 1;
    EXPECT_FALSE(UsbIdFromProductGuid(other).Known());
    EXPECT_FALSE(UsbIdFromProductGuid(kVirtualWheelGuid).Known());
}

class WheelbaseOfferTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        ResetEngine();
    }
    // Separate from config.wheelbase_answers, so tests using this one exercise the offer without
    // the config file.
    WheelbaseAnswers answers;
};

TEST_F(WheelbaseOfferTest, OneModelIsOfferedUnlessAnsweredForThisWheelOrAlreadySet) {
    const DeviceInfo r9 = Base(0x346e, 0x0002);
    const std::optional<WheelbaseOffer> offer = MakeWheelbaseOffer(r9, answers, 15.0f);
    // Stops the test here if there is no offer, because the lines below dereference it.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->question, "Moza R9 found: set Wheelbase Max Torque to 9 Nm?");
    EXPECT_FALSE(offer->shared);
    ASSERT_EQ(offer->choices.size(), 1u);
    EXPECT_EQ(offer->choices[0].label, "Yes");
    EXPECT_EQ(offer->wheel, GuidToString(r9.guid));
    EXPECT_EQ(MakeWheelbaseOffer(Base(0x346e, 0x0012), answers, 15.0f)->question, offer->question) << "alternate mode";

    // With a single model, a setting equal to its rated torque leaves nothing to ask. Ids shared
    // by several models do not follow this rule.
    EXPECT_FALSE(MakeWheelbaseOffer(r9, answers, 9.0f)) << "the setting holds the torque already";
    EXPECT_FALSE(MakeWheelbaseOffer(Base(0x346e, 0x0099), answers, 15.0f)) << "unknown id";
    // The USB id is a known one, but the zero GUID means no wheel is selected, and that decides.
    EXPECT_FALSE(MakeWheelbaseOffer(DeviceInfo{Guid{}, "none", UsbId{0x346e, 0x0002}}, answers, 15.0f)) << "no wheel";

    // An answer counts for the wheel it was given for: under its GUID, under its GUID in the other
    // mode or the older GUID form; another wheel of the same model is still asked.
    struct Case {
        const char* name;
        Guid answeredFor;
        bool offered;
    } cases[] = {
        {"the same wheel", r9.guid, false},
        {"the same base in its alternate mode", WheelGuid(0x346e, 0x0012), false},
        {"the older GUID form", WheelGuid(0x346e, 0x0002, 1, 0x0111), false},
        {"another R9", WheelGuid(0x346e, 0x0002, 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the answer from the previous row would still be stored and could suppress
        // the offer in the last row, which expects one.
        answers.Clear();
        // Even a default answer counts, as it is the presence of an entry for this wheel that
        // stops the question. The rows differ from the R9's GUID in one field each: product 0x0012
        // for 0x0002, Data3 0x0111 for 0, and hash 7 for 1. Only the hash makes it another wheel.
        ASSERT_TRUE(answers.Set(GuidToString(c.answeredFor), WheelbaseAnswer{}));
        EXPECT_EQ(MakeWheelbaseOffer(r9, answers, 15.0f).has_value(), c.offered);
    }
}

TEST_F(WheelbaseOfferTest, YesSetsTheRatedTorqueNoKeepsTheSettingAndBothAreNotAskedAgain) {
    const DeviceInfo r9 = Base(0x346e, 0x0002);
    const WheelbaseOffer offer = *MakeWheelbaseOffer(r9, answers, 15.0f);

    // The offer has one choice, so index 5 is out of range: the current 15 comes back and no
    // answer is stored.
    EXPECT_EQ(AcceptWheelbaseOffer(offer, 5, engine.SettingsForTest(), answers), 15.0f) << "no such choice";
    EXPECT_TRUE(answers.All().empty());
    // Accepting does two things at once: it writes the torque into the settings and stores the
    // answer under the offer's wheel.
    EXPECT_EQ(AcceptWheelbaseOffer(offer, 0, engine.SettingsForTest(), answers), 9.0f);
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 9.0f);
    EXPECT_EQ(answers.All().at(offer.wheel), (WheelbaseAnswer{true, 9.0f, "Moza R9"}));
    // 12 differs from the rated 9, so the equal-torque rule cannot be what silences the offer
    // below; the stored answer must be.
    engine.SettingsForTest().wheelbase_max_nm = 12.0f;  // changed by hand later: not asked again
    EXPECT_FALSE(MakeWheelbaseOffer(r9, answers, engine.SettingsForTest().wheelbase_max_nm));

    // Removes the earlier yes, so that the refusal is the sole entry the following checks can
    // find.
    answers.Clear();
    DeclineWheelbaseOffer(offer, answers);
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 12.0f);
    // A refusal stores no torque but still keeps the model name.
    EXPECT_EQ(answers.All().at(offer.wheel), (WheelbaseAnswer{false, 0.0f, "Moza R9"}));
    EXPECT_FALSE(MakeWheelbaseOffer(r9, answers, 12.0f));
    EXPECT_NE(Messages().find("[Wheel] Wheelbase Max Torque left as it is for the Moza R9"), std::string::npos);
}

TEST_F(WheelbaseOfferTest, OneIdForSeveralModelsOffersEachWithItsTorque) {
    // The setting is already 16, the R16's torque, yet the question is still asked: the wheel
    // could as well be an R21.
    const std::optional<WheelbaseOffer> moza = MakeWheelbaseOffer(Base(0x346e, 0x0000), answers, 16.0f);
    ASSERT_TRUE(moza) << "a model's torque in the setting does not tell which model it is";
    EXPECT_TRUE(moza->shared);
    EXPECT_EQ(moza->question,
              "Moza R16 or R21 found (one USB id for both): set Wheelbase Max Torque to your model's rated torque?");
    ASSERT_EQ(moza->choices.size(), 2u);
    EXPECT_EQ(moza->choices[0].label, "R16: 16 Nm");
    EXPECT_EQ(moza->choices[1].label, "R21: 21 Nm");
    // The index picks from choices, so 1 means the R21 with 21 Nm. The stored answer then names
    // that one model, not the pair.
    EXPECT_EQ(AcceptWheelbaseOffer(*moza, 1, engine.SettingsForTest(), answers), 21.0f);
    EXPECT_EQ(answers.All().at(moza->wheel).model, "Moza R21");

    const WheelbaseOffer fanatec = *MakeWheelbaseOffer(Base(0x0eb7, 0x0020), answers, 15.0f);
    std::vector<float> torques;
    for (const WheelbaseChoice& c : fanatec.choices) torques.push_back(c.nm);
    // The two models rated 8 Nm stay separate choices, so an index into this list matches the
    // table's order.
    EXPECT_EQ(torques, (std::vector<float>{5, 8, 8, 12, 15}));
    EXPECT_EQ(fanatec.choices[1].label, "CSL DD with Boost Kit: 8 Nm");

    // Models no source gives a torque for are named, never offered.
    const WheelbaseOffer t818 = *MakeWheelbaseOffer(Base(0x044f, 0xb696), answers, 15.0f);
    // Shared depends on how many models have the id, not on how many can be chosen: three models
    // match here and one choice remains.
    EXPECT_TRUE(t818.shared);
    ASSERT_EQ(t818.choices.size(), 1u);
    EXPECT_EQ(t818.choices[0].label, "T818: 10 Nm");
    EXPECT_EQ(t818.unrated, "No rated torque is listed for the T248 and T128: set it by hand.");
    // An rfind limited to position 0 that returns 0 means the question starts with this text.
    EXPECT_EQ(t818.question.rfind("Thrustmaster T818, T248 or T128 found (one USB id for all)", 0), 0u);
}

TEST_F(WheelbaseOfferTest, WithoutAWindowTheOfferIsLoggedAndTheSettingLeftAlone) {
    LogWheelbaseOffer(Base(0x346e, 0x0002), config.wheelbase_answers, 15.0f);
    // Hash 2 makes this a different wheel from the one above.
    LogWheelbaseOffer(Base(0x346e, 0x0000, 2), config.wheelbase_answers, 15.0f);
    const std::string log = Messages();
    // A single model gets a ready line for config.ini with its value filled in; the shared id
    // checked next gets a value for each model instead.
    EXPECT_NE(log.find("[Wheel] Moza R9 found: set Wheelbase Max Torque to 9 Nm? Not changed without a window "
                       "(now 15 Nm): to use it, set wheelbase_max_nm=9 in config.ini."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("set wheelbase_max_nm in config.ini to 16 for the Moza R16 or 21 for the Moza R21."),
              std::string::npos)
        << log;

    // An answered wheel is not mentioned again.
    config.wheelbase_answers.Set(GuidToString(WheelGuid(0x346e, 0x0002)), WheelbaseAnswer{});
    // An unchanged log length shows that the call added no message at all, whatever its wording.
    const size_t before = Messages().size();
    LogWheelbaseOffer(Base(0x346e, 0x0002), config.wheelbase_answers, 15.0f);
    EXPECT_EQ(Messages().size(), before);
}

// The virtual wheel given a base's id goes the whole way: listed with it, selected, offered.
TEST_F(WheelbaseOfferTest, TheSelectedWheelCarriesTheIdItWasListedWith) {
    auto wheel = std::make_shared<VirtualWheel>();
    ManualTickClock clock(100000);
    // The clock and the wheel are declared before ffb, so they outlive it. The factory makes a
    // DeviceDirectory over the same wheel, so the listing goes through the directory and not
    // straight to the wheel's backend.
    DirectInputFFB ffb([w = wheel] { return std::make_unique<DeviceDirectory>(nullptr, w); }, clock, wheel);
    ASSERT_TRUE(ffb.Init(nullptr));
    // Set after Init but before the listing, so EnumerateDevices has to pick up the id at the time
    // it is called.
    wheel->SetUsbId(UsbId{0x346e, 0x0000});
    const std::vector<DeviceInfo> devices = ffb.EnumerateDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].usb, (UsbId{0x346e, 0x0000}));

    // Compared just for being different, so the test does not depend on how far one selection
    // moves the counter.
    const uint32_t before = ffb.SelectionCount();
    ASSERT_TRUE(ffb.SelectDevice(devices[0]));
    EXPECT_NE(ffb.SelectionCount(), before);
    const DeviceInfo selected = ffb.SelectedDevice();
    // This fixed GUID yields no USB id, so the id must travel in DeviceInfo beside it from the
    // listing to the selection.
    EXPECT_EQ(selected.guid, kVirtualWheelGuid);
    EXPECT_EQ(selected.usb, (UsbId{0x346e, 0x0000}));
    const std::optional<WheelbaseOffer> offer = MakeWheelbaseOffer(selected, answers, 15.0f);
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->shared);

    // Releasing leaves a zero GUID as the selected device, which is the "no wheel" case and so
    // produces no offer.
    ffb.ReleaseDevice();
    EXPECT_TRUE(ffb.SelectedDevice().guid.IsZero());
    EXPECT_FALSE(MakeWheelbaseOffer(ffb.SelectedDevice(), answers, 15.0f));
    ffb.Shutdown();
}

class WheelbaseAnswersConfig : public WheelbaseOfferTest {};

TEST_F(WheelbaseAnswersConfig, WrittenAtTheFileEndOnlyWhenAnsweredAndReadBack) {
    // With no answers stored, the file must not even contain the section header.
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    EXPECT_EQ(ReadFile("config.ini").find("[WheelbaseAnswers]"), std::string::npos);

    const std::string r9 = GuidToString(WheelGuid(0x346e, 0x0002));
    const std::string r21 = GuidToString(WheelGuid(0x346e, 0x0000, 2));
    // Gives the file a [CarPresets] section with content, so the test can check that the answers
    // come after it and that neither section takes in the other's lines.
    config.car_presets["Porsche 963 #6"] = "Default";
    WheelbaseAnswers& stored = config.wheelbase_answers;
    stored.Set(r9, WheelbaseAnswer{true, 9.0f, "Moza R9"});
    stored.Set(r21, WheelbaseAnswer{false, 0.0f, "Moza R16 or R21"});
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    const std::string text = ReadFile("config.ini");
    // The R9 is stored first but written second: entries come out in GUID order, and 346E0000
    // sorts before 346E0002. The value is "no" or the torque, with the model name in brackets
    // after it.
    const std::string section = "\n[WheelbaseAnswers]\n" + r21 + "=no (Moza R16 or R21)\n" + r9 + "=9 (Moza R9)\n";
    // Guards the subtraction in the next check, which would wrap around if the text were shorter
    // than the section.
    ASSERT_GE(text.size(), section.size());
    EXPECT_EQ(text.substr(text.size() - section.size()), section) << text;
    EXPECT_LT(text.find("[CarPresets]"), text.find("[WheelbaseAnswers]"));

    // Memory no longer holds the two answers, so finding them after Load proves they came from the
    // file.
    stored.Clear();
    stored.Set(GuidToString(WheelGuid(0x1111, 0x2222)), WheelbaseAnswer{});  // gone once loaded
    config.Load(engine.SettingsForTest());
    EXPECT_EQ(stored.All().size(), 2u);
    EXPECT_EQ(stored.All().at(r9), (WheelbaseAnswer{true, 9.0f, "Moza R9"}));
    EXPECT_EQ(stored.All().at(r21), (WheelbaseAnswer{false, 0.0f, "Moza R16 or R21"}));
    // Still the one preset, so no answer line was read as a preset.
    EXPECT_EQ(config.car_presets.size(), 1u);
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    // Saving what was just loaded must give the same text again, character for character.
    EXPECT_EQ(ReadFile("config.ini"), text);
    EXPECT_FALSE(fs::exists("config.ini.bak")) << "the save kept every line it read";
}

TEST_F(WheelbaseAnswersConfig, LinesThatAreNoAnswerAreReportedAndSkipped) {
    const std::string r9 = GuidToString(WheelGuid(0x346e, 0x0002));
    // A lower-case copy of the GUID, used for the one valid R9 line below.
    std::string lower = r9;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Two of these lines are valid: the lower-case GUID with 5.5 and the final NO. The other eight
    // are a GUID cut to 37 characters and so without its closing brace, one with an extra x, one
    // with the digit G, the values maybe, 9x, -3 and nan, and a line with no equals sign.
    LoadText("gain=0.5\n[WheelbaseAnswers]\n" + lower + "=5.5\n" + r9.substr(0, 37) + "=no\n" + r9 +
             "x=no\n"
             "{346E0002-0003-0000-0000-00000000000G}=no\n" +
             r9 + "=maybe\n" + r9 + "=9x (Moza R9)\n" + r9 + "=-3\n" + r9 + "=nan\n" + r9 + "\n" +
             "{346E0000-0003-0000-0000-000000000002}=NO\n");
    // The key ahead of the section is still read as an ordinary setting.
    EXPECT_EQ(engine.SettingsForTest().gain, 0.5f);
    const auto& all = config.wheelbase_answers.All();
    ASSERT_EQ(all.size(), 2u);
    // The faulty lines for the same GUID come later in the text and must not replace the 5.5
    // already read.
    EXPECT_EQ(all.at(r9), (WheelbaseAnswer{true, 5.5f, ""})) << "read in either case, kept in upper case";
    EXPECT_FALSE(all.at("{346E0000-0003-0000-0000-000000000002}").accepted);
    const std::string log = Messages();
    size_t ignored = 0;
    // Counts the message by searching on from one character past the last hit, until nothing more
    // is found.
    for (size_t at = log.find("[Config] Ignored line of [WheelbaseAnswers]"); at != std::string::npos;
         at = log.find("[Config] Ignored line of [WheelbaseAnswers]", at + 1))
        ++ignored;
    EXPECT_EQ(ignored, 8u) << log;
    EXPECT_NE(log.find("(expected <wheel GUID>=no or <Nm>): " + r9 + "=maybe"), std::string::npos);
}

// A version that does not know the section reads its lines as keys of the top section: none of
// them may name a setting or fail to parse.
TEST_F(WheelbaseAnswersConfig, AVersionWithoutTheSectionReadsNothingFromIt) {
    config.wheelbase_answers.Set(GuidToString(WheelGuid(0x346e, 0x0002)), WheelbaseAnswer{true, 9.0f, "Moza R9"});
    config.wheelbase_answers.Set(GuidToString(WheelGuid(0x0eb7, 0x0020)), WheelbaseAnswer{false, 0.0f, "Fanatec"});
    std::string section;
    config.wheelbase_answers.AppendSection(section);
    const std::string header(WheelbaseAnswers::kHeader);
    // Swapping the header for an unknown one lets the present loader play the part of a version
    // that does not know the section.
    section.replace(section.find(header), header.size(), "[SomeLaterSection]");
    // Emptied first, so an entry found after loading could have come only from the text.
    config.wheelbase_answers.Clear();
    // The setting stands ahead of the section with 12, so a line such as "=9 (Moza R9)" taken for
    // a torque setting would show up as a changed value.
    LoadText("wheelbase_max_nm=12\n" + section);
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 12.0f);
    EXPECT_EQ(Messages().find("Error parsing line"), std::string::npos);
    EXPECT_TRUE(config.LoadCorrections().empty());
    EXPECT_TRUE(config.wheelbase_answers.All().empty());
}

}  // namespace
