// Any text as config.ini and as an exported preset file. Loading must not crash, and a preset
// that is imported and applied leaves every setting within its range.
#include "FuzzSupport.h"
#include "config/Config.h"
#include "ffb/FFBEngine.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include "../tests/support/LoggedEngine.h"

namespace {

// Load and Save use config.ini in the working directory: a private one for this run.
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("rimtor_fuzz_config_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::filesystem::current_path(d);
        return d;
    }();
    // Registered after `dir` is made, so it runs before `dir` goes: a finished run (libFuzzer's
    // time limit, the seed replay) leaves nothing behind.
    static const bool cleanup = (std::atexit([] {
                                     std::error_code ec;
                                     std::filesystem::remove_all(WorkDir(), ec);
                                 }),
                                 true);
    (void)cleanup;
    return dir;
}

void WriteText(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = WorkDir();
    auto engine = std::make_unique<FFBEngine>(LoggedEngineServices());
    auto configOwner = std::make_unique<Config>();  // a fresh one per input, as a new run has
    Config& config = *configOwner;

    // Load keeps most values outside their ranges as they stand (its checks cover a few settings;
    // the force computation limits the rest), so here it must only survive the text.
    WriteText(dir / "config.ini", data, size);
    config.Load(engine->SettingsForTest(), (dir / "config.ini").string());

    // The same text as a preset file: imported, then applied like the window's Apply.
    std::filesystem::remove(dir / "config.ini");
    config.presets.clear();
    config.LoadPresets();
    const size_t before = config.presets.size();
    WriteText(dir / "preset.ini", data, size);
    if (config.ImportPreset((dir / "preset.ini").string(), engine->SettingsForTest())) {
        FUZZ_CHECK(config.presets.size() == before + 1);
        const std::string bad = FirstSettingOutOfRange(config.presets.back(),
                                                       [](const SettingDef& d) { return LoadedRange(d); });
        if (!bad.empty()) std::fprintf(stderr, "imported preset out of range: %s\n", bad.c_str());
        FUZZ_CHECK(bad.empty());
        config.ApplyPreset(static_cast<int>(config.presets.size() - 1), engine->SettingsForTest());
        const std::string applied = FirstSettingOutOfRange(engine->Settings(),
                                                           [](const SettingDef& d) { return d.apply_range; });
        if (!applied.empty()) std::fprintf(stderr, "applied preset out of range: %s\n", applied.c_str());
        FUZZ_CHECK(applied.empty());
    }
    return 0;
}
