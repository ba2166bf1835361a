/*
 * Asks Windows for the executable's wide path, cuts the file name and converts the rest to the
 * code page, giving an empty string if any step fails.
 */
#include "gui/ExecutableDirectory.h"

#include "core/CodePageText_win32.h"

#include <windows.h>

std::string ExecutableDirectory() {
    // Grown until the path fits: paths beyond MAX_PATH exist.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller n means it fitted.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // Doubling from 260 reaches 33280, where this ends the loop.
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const size_t sep = path.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return {};
    path.resize(sep);
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    std::string narrow;
    return CodePageFromWide(path, narrow) ? narrow : std::string();
}
