// What the command line asks for: run, help, version, or a usage error for an unknown option.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLineCheck, KnownOptionsRunAndOthersAreErrors) {
    struct Case {
        std::vector<const char*> args;
        CommandLineAction action;
        const char* named;  // the option the error names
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
        {{"rimtor", "--bogus"}, CommandLineAction::Error, "--bogus"},
        {{"rimtor", "x", "--headless"}, CommandLineAction::Error, "x"},
        // Near misses of --headless are not it, and not silently ignored either.
        {{"rimtor", "--HEADLESS"}, CommandLineAction::Error, "--HEADLESS"},
        {{"rimtor", "--headless=1"}, CommandLineAction::Error, "--headless=1"},
        {{"rimtor", "-headless"}, CommandLineAction::Error, "-headless"},
        {{"rimtor", "--headless", "--first", "--second"}, CommandLineAction::Error, "--first"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
        const CommandLineCheck check = CheckCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(check.action, c.action) << shown;
        if (c.action == CommandLineAction::Error) {
            EXPECT_NE(check.message.find(std::string("'") + c.named + "'"), std::string::npos) << check.message;
        }
    }
}

TEST(CommandLineCheck, HelpNamesEveryOptionAndFile) {
    const std::string help = HelpText();
    for (const char* word : {"Usage: rimtor", "--headless", "--config-dir DIR", "--user-dirs", "--version",
                             "--help", "config.ini", "imgui.ini", "rimtor_log_", "rimtor_debug_"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(help.find("--game-name-suffix"), std::string::npos) << "a test option, not for users";
}
