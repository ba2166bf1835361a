#include "base/ThreadName.h"

#include <windows.h>

#include <string>

void NameThisThread(const char* name) {
    // Looked up at run time: older Windows versions have no thread descriptions.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set) return;
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // the names are ASCII
    set(GetCurrentThread(), wide.c_str());
}
