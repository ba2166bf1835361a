#include "gui/LogAnalyzerLauncher.h"

#include "gui/ProcessSpawn.h"
#include "logging/Logger.h"

#include <imgui.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kAnalyzerModule = "rimtor_log_analyzer.cli";

// Runs the analyzer as "python3 -m rimtor_log_analyzer.cli analyze-full LOG" and keeps the
// window open afterwards, whatever the tool's exit status. The log path arrives as sys.argv[1].
constexpr const char* kRunAndWait =
    "import subprocess, sys\n"
    "try:\n"
    "    subprocess.call([sys.executable, '-m', 'rimtor_log_analyzer.cli', 'analyze-full', sys.argv[1]])\n"
    "except BaseException as e:\n"
    "    print('Could not run the log analyzer:', e)\n"
    "try:\n"
    "    input('\\nPress Enter to close this window...')\n"
    "except BaseException:\n"
    "    pass\n";

bool IsLogName(std::string_view name) {
    if (name.size() < 11 + 4 || name.substr(0, 11) != "rimtor_log_") return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext == ".bin" || ext == ".csv";
}

bool HasPackage(const fs::path& toolDir) {
    std::error_code ec;
    return fs::exists(toolDir / "rimtor_log_analyzer", ec);
}

}  // namespace

bool FindNewestLog(const std::string& logPath, std::string& found) {
    const fs::path dir = logPath.empty() ? fs::path(".") : fs::path(logPath);
    bool have = false;
    fs::file_time_type best{};
    try {
        if (!fs::exists(dir)) return false;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            if (!IsLogName(entry.path().filename().string())) continue;
            const fs::file_time_type t = entry.last_write_time();
            if (!have || t > best) {
                have = true;
                best = t;
                found = entry.path().string();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Log analysis error:%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Log analysis unknown error\n");
    }
    // A file found before a scan error is still analysed.
    return have;
}

std::string FindToolDirectory(const std::string& exeDir) {
    std::error_code ec;
    const fs::path base = exeDir.empty() ? fs::current_path(ec) : fs::path(exeDir);
    const fs::path candidate = base / "tools";
    if (HasPackage(candidate)) return candidate.string();
    for (const char* rel : {"tools", "../tools", "../../tools"}) {
        if (HasPackage(rel)) return rel;
    }
    return candidate.string();
}

std::vector<std::string> AnalyzerCommand(const std::string& toolDir, const std::string& logPath) {
    // env sets the variable without a shell; the whole "PYTHONPATH=..." is one argument.
    return {"/usr/bin/env", "PYTHONPATH=" + toolDir, kPython, "-c", kRunAndWait, logPath};
}

std::vector<std::string> TerminalCommand(const std::vector<std::string>& command) {
    struct Terminal {
        const char* program;
        const char* runOption;  // everything after it is the program to run and its arguments
    };
    static constexpr Terminal kTerminals[] = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
        {"xfce4-terminal", "-x"},      {"mate-terminal", "-x"},  {"lxterminal", "-e"},
        {"xterm", "-e"},
    };
    for (const Terminal& t : kTerminals) {
        const std::string exe = FindProgram(t.program);
        if (exe.empty()) continue;
        std::vector<std::string> argv{exe, t.runOption};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }
    return {};
}

std::string AnalyzeLastLog(const std::string& logPath) {
    std::string log;
    if (!FindNewestLog(logPath, log)) return {};
    const std::string toolDir = FindToolDirectory(ExecutableDirectory());
    const std::vector<std::string> argv = TerminalCommand(AnalyzerCommand(toolDir, log));
    if (argv.empty()) {
        Logger::Instance().Log("[GUI] No terminal emulator found to run the log analyzer.");
        return "No terminal emulator found (install xterm or x-terminal-emulator) to run the log analyzer.";
    }
    if (!SpawnDetached(argv)) {
        Logger::Instance().Log("[GUI] Could not start %s for the log analyzer.", argv[0].c_str());
        return "Could not start the terminal for the log analyzer.";
    }
    return {};
}

void DrawLogsMenuBar(const std::string& logPath) {
    static std::string s_problem;
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("Logs")) {
            if (ImGui::MenuItem("Analyze last log")) s_problem = AnalyzeLastLog(logPath);
            ImGui::EndMenu();
        }
        if (!s_problem.empty()) {
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", s_problem.c_str());
            if (ImGui::IsItemClicked()) s_problem.clear();
        }
        ImGui::EndMainMenuBar();
    }
}
