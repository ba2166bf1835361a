#pragma once
// Each log launcher test in a fresh working directory, with helpers to lay out logs and a
// stand-in analyzer package.
#include "../support/TempCwd.h"
#include "../support/TextFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class LauncherTest : public ::testing::Test {
protected:
    // A file written `secondsAgo` seconds before now.
    static void Touch(const fs::path& p, int secondsAgo) {
        if (!p.parent_path().empty()) fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    // A stand-in analyzer package that records the arguments it was started with.
    static void FakeAnalyzer(const fs::path& tools) {
        fs::create_directories(tools / "rimtor_log_analyzer");
        std::ofstream(tools / "rimtor_log_analyzer" / "__init__.py") << "";
        std::ofstream(tools / "rimtor_log_analyzer" / "cli.py")
            << "import os, sys\n"
               "with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'args.txt'), 'w') as f:\n"
               "    f.write('\\n'.join(sys.argv[1:]))\n";
    }
    TempCwd cwd_{"rimtor_launcher_"};
    const fs::path dir_ = cwd_.Dir();
};
