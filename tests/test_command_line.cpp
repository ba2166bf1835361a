// What the command line asks for: run, help, version, or a usage error for an unknown option.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each row is one whole command line, and several fix which answer wins. --help beats an unknown
// option or --version given before it, --list-wheels beats a later --bogus, and of two unknown
// options the error names the first.
TEST(CommandLineCheck, KnownOptionsRunAndOthersAreErrors) {
    struct Case {
        // Starts with the program name, as argv does, so the first real option is at index 1.
        std::vector<const char*> args;
        CommandLineAction action;
        const char* says;  // what the error message says
    } cases[] = {
        {{"rimtor"}, CommandLineAction::Run, ""},
        {{"rimtor", "--headless", "--user-dirs"}, CommandLineAction::Run, ""},
        {{"rimtor", "--config-dir", "/srv/r", "--headless"}, CommandLineAction::Run, ""},
        {{"rimtor", "--config-dir=/srv/r"}, CommandLineAction::Run, ""},
        // Values are never options, even when they look like one.
        {{"rimtor", "--config-dir", "--weird-dir"}, CommandLineAction::Run, ""},
        {{"rimtor", "--game-name-suffix", "_t1", "--headless"}, CommandLineAction::Run, ""},
        {{"rimtor", "--help"}, CommandLineAction::Help, ""},
        {{"rimtor", "-h"}, CommandLineAction::Help, ""},
        {{"rimtor", "--version"}, CommandLineAction::Version, ""},
        {{"rimtor", "--bogus", "--help"}, CommandLineAction::Help, ""},
        {{"rimtor", "--version", "--help"}, CommandLineAction::Help, ""},
        {{"rimtor", "--list-wheels"}, CommandLineAction::ListWheels, ""},
        {{"rimtor", "--list-wheels", "--bogus"}, CommandLineAction::ListWheels, ""},
        {{"rimtor", "--bogus"}, CommandLineAction::Error, "'--bogus'"},
        {{"rimtor", "x", "--headless"}, CommandLineAction::Error, "'x'"},
        // Near misses of --headless are not it, and not silently ignored either.
        {{"rimtor", "--HEADLESS"}, CommandLineAction::Error, "'--HEADLESS'"},
        {{"rimtor", "--headless=1"}, CommandLineAction::Error, "'--headless=1'"},
        {{"rimtor", "-headless"}, CommandLineAction::Error, "'-headless'"},
        {{"rimtor", "--headless", "--first", "--second"}, CommandLineAction::Error, "'--first'"},
        // An option without its value: at the end, empty, or followed by another of the options.
        {{"rimtor", "--headless", "--config-dir"}, CommandLineAction::Error, "--config-dir needs a directory"},
        {{"rimtor", "--config-dir", ""}, CommandLineAction::Error, "--config-dir needs a directory"},
        {{"rimtor", "--config-dir="}, CommandLineAction::Error, "--config-dir needs a directory"},
        {{"rimtor", "--config-dir", "--headless"}, CommandLineAction::Error, "--config-dir needs a directory"},
        {{"rimtor", "--game-name-suffix"}, CommandLineAction::Error, "--game-name-suffix needs a suffix"},
        {{"rimtor", "--game-name-suffix", "--user-dirs"},
         CommandLineAction::Error,
         "--game-name-suffix needs a suffix"},
        {{"rimtor", "--headless", "--wheel-trace"}, CommandLineAction::Error, "--wheel-trace needs a file name"},
        {{"rimtor", "--config-dir", "--help"}, CommandLineAction::Help, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        // Unlike the argv given to main, this array has no null pointer after its last entry, so
        // the check must stay within the count it is given.
        const CommandLineCheck check = CheckCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(check.action, c.action) << shown;
        // The other rows carry an empty text, which find() locates in any string, so comparing it
        // would prove nothing.
        if (c.action == CommandLineAction::Error) {
            // Looks for a part of the message, so the wording around the quoted option or the hint
            // can change freely.
            EXPECT_NE(check.message.find(c.says), std::string::npos) << check.message;
        }
    }
}

// The help is plain text kept apart from the parser's cases, so a renamed option or log file shows
// up here as a missing word.
TEST(CommandLineCheck, HelpNamesEveryOptionAndFile) {
    const std::string help = HelpText();
    // The log names are given as prefixes, and the search is case-sensitive.
    for (const char* word : {"Usage: rimtor", "--headless", "--config-dir DIR", "--user-dirs", "--version", "--help",
                             "config.ini", "imgui.ini", "rimtor_log_", "rimtor_debug_"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // The table above shows that the parser accepts this option, so its absence from the help is
    // deliberate and has to survive edits to the text.
    EXPECT_EQ(help.find("--game-name-suffix"), std::string::npos) << "a test option, not for users";
}
