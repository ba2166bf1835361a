#pragma once
// Reading files whole and counting what they say, for tests that check logs and written files.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// The whole file as text, its line ends read as "\n" on every system (Windows writes the logs
// with "\r\n"); empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The whole file byte for byte (telemetry logs); empty when it cannot be read.
inline std::string ReadBinaryFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The whole file once it exists (another process writes it), waiting up to 20 s; empty when it
// never appears.
inline std::string ReadTextFileWhenThere(const std::filesystem::path& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadTextFile(path);
}

// How many times `what` stands in `text`, without overlaps.
inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    if (what.empty()) return 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}
