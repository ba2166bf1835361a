#pragma once
// Object names (UTF-8 in the program) as the wide strings the W functions take.
#include <windows.h>

#include <string>

inline std::wstring WideName(const std::string& name) {
    if (name.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), w.data(), n);
    return w;
}
