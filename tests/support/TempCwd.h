#pragma once
// A fresh, empty working directory for the life of the object, removed afterwards; the previous
// working directory comes back. The same on every platform.
#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>

class TempCwd {
public:
    explicit TempCwd(const std::string& prefix = "rimtor_test_") {
        static int counter = 0;
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    ~TempCwd() {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};
