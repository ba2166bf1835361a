// Line grammar, value syntax and version comparison of config.ini and preset files.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <optional>
#include <string>

#include "config/IniSyntax.h"
#include "config/VersionCompare.h"

namespace {

TEST(IniGrammar, TrimAndSplitAtFirstEquals) {
    EXPECT_EQ(ini::Trim(" \t gain=1 \r\n"), "gain=1");
    EXPECT_EQ(ini::Trim(" \t\r\n"), "");

    auto kv = ini::SplitKeyValue("log_path=C:/a=b");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->key, "log_path");
    EXPECT_EQ(kv->value, "C:/a=b");

    auto spaced = ini::SplitKeyValue("gain = 1");  // the key keeps its space: no setting matches it
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->key, "gain ");
    EXPECT_EQ(spaced->value, " 1");

    EXPECT_FALSE(ini::SplitKeyValue("no equals sign"));
    // A key with nothing after the equals sign gives no pair at all, so a caller cannot tell it
    // from a line without one.
    EXPECT_FALSE(ini::SplitKeyValue("last_device_guid="));
}

TEST(IniGrammar, ByteOrderMarkIsNotPartOfTheFirstKey) {
    // A hex escape takes every hex digit that follows. The literal works because g is not one; a
    // key starting with a to f would be swallowed into the last escape.
    EXPECT_EQ(ini::StripUtf8Bom("\xEF\xBB\xBFgain=0.5"), "gain=0.5");
    EXPECT_EQ(ini::StripUtf8Bom("gain=0.5"), "gain=0.5");
}

TEST(IniValues, Float) {
    struct Case {
        const char* text;
        std::optional<float> expected;
    };
    // Parsing takes the longest number at the start, after leading spaces and at most one sign,
    // and ignores the rest, so "3,5" gives 3. No number or one out of range gives nullopt, which
    // keeps it apart from a real 0.
    const Case cases[] = {
        {"0.5", 0.5f},
        {"0.5abc", 0.5f},
        {"  -2", -2.0f},
        {"+1.5", 1.5f},
        {"1e-05", 1e-5f},
        {".25", 0.25f},
        {"7.", 7.0f},
        {"3,5", 3.0f},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1e39", std::nullopt},   // beyond float
        {"1e999", std::nullopt},  // beyond double
        // Not finite: would slip past every range check into the force computation.
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<float> v = ini::ParseFloat(c.text);
        // Stops the test on a mismatch, so the expected value below is read only when it exists.
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (v) {
            EXPECT_FLOAT_EQ(*v, *c.expected);
        }
    }
}

TEST(IniValues, DoubleKeepsDoublePrecision) {
    // A detour through float would keep only about seven digits and fail this comparison.
    EXPECT_DOUBLE_EQ(*ini::ParseDouble("4523.123456789"), 4523.123456789);
    EXPECT_FALSE(ini::ParseDouble("x"));
    EXPECT_FALSE(ini::ParseDouble("nan"));
}

TEST(IniValues, Int) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Reading stops at the first character that is no digit, so "1.9" gives 1 without rounding and
    // ".5" gives nothing. Values out of range are refused, not clamped. The minimum is written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus applies.
    const Case cases[] = {
        {"15", 15},
        {" -3", -3},
        {"1.9", 1},
        {"7abc", 7},
        {"+4", 4},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"abc", std::nullopt},
        {".5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ini::ParseInt(c.text), c.expected);
    }
}

TEST(IniValues, BooleanSpellings) {
    struct Case {
        const char* text;
        // True for exactly "1" or "true"; any other text, even " 1", reads as false with no sign
        // of an error.
        bool plain;
        bool oneOnly;
        // Goes by the integer: leading spaces pass, any non-zero number is true, and text without
        // a number gives nullopt.
        std::optional<bool> asInt;
    };
    const Case cases[] = {
        {"1", true, true, true},    {"true", true, false, std::nullopt}, {"True", false, false, std::nullopt},
        {" 1", false, false, true}, {"0", false, false, false},          {"yes", false, false, std::nullopt},
        {"2", false, false, true},  {"-1", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ini::ParseBool(c.text), c.plain);
        EXPECT_EQ(ini::ParseBoolOneOnly(c.text), c.oneOnly);
        EXPECT_EQ(ini::ParseBoolInt(c.text), c.asInt);
    }
}

TEST(IniValues, WrittenWithSixSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Six digits hide the float error: 0.1f widened to double is about 0.100000001 but is written
    // as 0.1. The price is precision, as 4523.87654 becomes 4523.88 and will not read back the
    // same.
    const Case cases[] = {
        {1.0, "1"},
        {1.666f, "1.666"},
        {0.226562f, "0.226562"},
        {-2.0, "-2"},
        {0.00001f, "1e-05"},
        {2.52101f, "2.52101"},
        {1234567.0, "1.23457e+06"},
        {0.1f, "0.1"},
        {4523.87654, "4523.88"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini::FormatFloat(c.value), c.text);
}

// A locale with a decimal comma and digit grouping, as many users have.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3 means groups of three digits, so this locale would write 1234.5 as
    // "1.234,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(IniValues, UserLocaleDoesNotLeakIntoTheFile) {
    // The locale owns the facet and deletes it with its last reference, so the bare new needs no
    // matching delete.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string written = ini::FormatFloat(1234.5);
    const std::optional<float> read = ini::ParseFloat("1234.5");
    // Put back before the checks, because the global locale is shared by all tests in the process.
    std::locale::global(previous);
    EXPECT_EQ(written, "1234.5");
    EXPECT_EQ(read, 1234.5f);
}

TEST(VersionCompare, IsVersionLessEqual) {
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    // Parts compare as numbers, not text: 100 is above 66 although "100" sorts before "66".
    // Missing parts count as 0, so "0.7.0" and "0.7" are equal. Leading digits still count, so
    // "0.8beta" has 8 as its second part and is above 0.7.200.
    const Case cases[] = {
        {"0.7.66", "0.7.66", true},
        {"0.7.100", "0.7.66", false},
        {"0.7.65", "0.7.66", true},
        {"0.7", "0.7.1", true},
        {"0.7.1", "0.7", false},
        {"0.7.0", "0.7", true},
        {"", "1", true},
        {"1", "", false},
        {"", "", true},
        {"1.0", "0.9.9", false},
        {"0.7.146", "0.7.146", true},
        {"0.7.147", "0.7.146", false},
        {"0.7.x", "0.7.0", true},  // a part that is no number counts as 0
        {"v2", "1", true},
        {"0.8beta", "0.7.200", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " <= " + c.b);
        EXPECT_EQ(IsVersionLessEqual(c.a, c.b), c.expected);
    }
}

}  // namespace
