// The bridge file under Wine, as the bridge makes it in the Linux /dev/shm: private to its user,
// complete before it has its public name, and never written into when a file is already there.
#include "BridgeFile_win32.h"
#include "BridgeLogPlace.h"
#include "FakeGame.h"

#include "game/BridgeFormat.h"
#include "game/WideName_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring WinePath(const std::string& unixPath) { return WideName(WinePathOfUnixPath(unixPath)); }

HANDLE OpenExisting(const std::string& unixPath, DWORD access = GENERIC_READ) {
    return CreateFileW(WinePath(unixPath).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(HANDLE file, size_t max) {
    std::string out(max, '\0');
    DWORD got = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ReadFile(file, out.data(), static_cast<DWORD>(max), &got, nullptr);
    out.resize(got);
    return out;
}

// Nothing of the bridge's making is left beside the public name.
int LeftOvers(const std::string& unixPath) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WinePath(unixPath + ".new*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int n = 1;
    while (FindNextFileW(search, &found)) ++n;
    FindClose(search);
    return n;
}

TEST(BridgeFileWin32, IsPrivateCompleteAndReplacesALeftFileWithoutWritingIntoIt) {
    const std::string path = "/dev/shm/RimtorBridge_LMU_Data" + UniqueSuffix("file");
    const std::string link = path + "_old";
    // Wine's process ids repeat from run to run: clear what an earlier run may have left.
    DeleteFileW(WinePath(path).c_str());
    DeleteFileW(WinePath(link).c_str());
    // A file left under the name, made the ordinary way (as the bridge once made it); a second
    // name keeps it reachable once the bridge has taken the first.
    HANDLE left = CreateFileW(WinePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(left, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    DWORD written = 0;
    WriteFile(left, "left", 4, &written, nullptr);
    // The check sees an ordinary file (0666 less the umask) as open to others.
    EXPECT_TRUE(OthersMayRead(left)) << "unless the umask is 077 or the like";
    CloseHandle(left);
    ASSERT_TRUE(CreateHardLinkW(WinePath(link).c_str(), WinePath(path).c_str(), nullptr)) << GetLastError();

    {
        BridgeFile file;
        ASSERT_EQ(file.Create(path, 1234), BridgeFile::Result::Ok) << "error " << file.Error();
        EXPECT_TRUE(file.Private());
        HANDLE old = OpenExisting(link);
        EXPECT_EQ(ReadAll(old, 16), "left") << "the file that was there was written into";
        CloseHandle(old);

        HANDLE now = OpenExisting(path);
        ASSERT_NE(now, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(OthersMayRead(now)) << "other users may read the bridge file";
        // Under its public name the file is whole: a reader finds a valid header at once.
        const std::string header = ReadAll(now, kBridgePage);
        ASSERT_EQ(header.size(), kBridgePage);
        EXPECT_EQ(BridgeCheckHeader(header.data(), kBridgeFileSize), BridgeCheck::Ok);
        LARGE_INTEGER size{};
        GetFileSizeEx(now, &size);
        EXPECT_EQ(static_cast<size_t>(size.QuadPart), kBridgeFileSize);
        CloseHandle(now);
        EXPECT_EQ(LeftOvers(path), 0);

        file.Remove();
        EXPECT_EQ(OpenExisting(path), INVALID_HANDLE_VALUE) << "Remove left the name";
    }
    DeleteFileW(WinePath(link).c_str());
}

}  // namespace
