#pragma once
// Reading files whole and counting what they say, for tests that check logs and written files.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// How many times `what` stands in `text`, without overlaps.
inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    if (what.empty()) return 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}
