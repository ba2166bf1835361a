// A stand-in "python.exe" for the analyzer console test: appends its arguments and the two
// variables the console hands on to the file named by RIMTOR_STANDIN_RECORD, one per line, in
// UTF-8, then ends.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string Variable(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(name, value, 32768);
    return n > 0 && n < 32768 ? Utf8(value) : std::string("(unset)");
}

}  // namespace

int main() {
    wchar_t record[MAX_PATH];
    if (GetEnvironmentVariableW(L"RIMTOR_STANDIN_RECORD", record, MAX_PATH) == 0) return 2;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string text = "argc=" + std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i) text += "arg=" + Utf8(argv[i]) + "\n";
    text += "PYTHONPATH=" + Variable(L"PYTHONPATH") + "\n";
    text += "RIMTOR_ANALYZE_LOG=" + Variable(L"RIMTOR_ANALYZE_LOG") + "\n";
    // Written whole and renamed into place, so the test never reads half a record.
    const std::wstring partial = std::wstring(record) + L".part";
    FILE* f = _wfopen(partial.c_str(), L"wb");
    if (!f) return 3;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
