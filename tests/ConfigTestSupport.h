#pragma once
// Shared fixture for the configuration tests: a fresh working directory per test (config.ini
// is always relative to it), a configuration of its own at its defaults, and the debug log
// captured so that messages can be checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "logging/Logger.h"
#include "support/LoggedEngine.h"
#include "support/TextFiles.h"

namespace config_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) { return ReadTextFile(path); }

inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("rimtor_cfg_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root);
        previous = fs::current_path();
        fs::current_path(root);
        logFile = fs::temp_directory_path() / ("rimtor_cfg_" + std::to_string(::getpid()) + ".log");
        static bool loggerReady = false;
        if (!loggerReady) {
            Logger::Instance().Init(logFile.filename().string(), logFile.parent_path().string(), false);
            loggerReady = true;
        }
        logOffset = ReadFile(logFile).size();
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // The configuration as a restarted program has it: nothing read yet.
    void ResetConfig() {
        std::destroy_at(&config);
        std::construct_at(&config);
    }

    // Debug-log text written since the test began.
    std::string Messages() const { return ReadFile(logFile).substr(logOffset); }

    // The live settings back at their defaults (the engine itself is one per process).
    void ResetEngine() {
        static_cast<FfbSettings&>(engine.SettingsForTest()) = FfbSettings();
        engine.SettingsForTest().invert_force = true;
        ++engine.SettingsForTest().rim_target_epoch;
        engine.SyncDerived();
    }

    // Loads a config.ini holding exactly these lines into a fresh engine.
    void LoadText(const std::string& text) {
        WriteFile(root / "config.ini", text);
        config.Load(engine.SettingsForTest());
    }

    fs::path root;
    fs::path previous;
    fs::path logFile;
    size_t logOffset = 0;
    FFBEngine engine{LoggedEngineServices()};
    Config config;  // the test's own, at its defaults
};

}  // namespace config_test
