#include "BridgeFile_win32.h"

#include "BridgeLogPlace.h"

#include "game/BridgeFormat.h"
#include "game/WideName_win32.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Read and write for the file's owner alone. Wine turns an allowed entry for a SID that is both
// the descriptor's owner and absent from the process token into the Unix user bits only (an entry
// for the user's own SID would give the group the same bits), so the owner is OWNER RIGHTS and the
// one entry is for it: 0600, less the umask.
constexpr const wchar_t* kOwnerOnly = L"O:OWD:P(A;;GRGW;;;OW)";

}  // namespace

bool OthersMayRead(HANDLE file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
        ERROR_SUCCESS) {
        return false;  // nothing to judge by: the mode asked for stands
    }
    bool open = dacl == nullptr;  // no list: everyone may
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    for (DWORD i = 0; dacl && everyone && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone) && (allowed->Mask & FILE_READ_DATA)) open = true;
    }
    if (everyone) FreeSid(everyone);
    LocalFree(sd);
    return open;
}

BridgeFile::Result BridgeFile::Create(const std::string& unixPath, uint32_t bridgePid) {
    Remove();
    m_error = 0;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1, &sd, nullptr)) {
        m_error = GetLastError();
        return Result::Failed;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), sd, FALSE};
    // A fresh name that nobody else can have made: CREATE_NEW never opens an existing file (nor
    // follows a link planted there). Windows process ids repeat across Wine servers, so a name
    // already taken is skipped.
    for (unsigned attempt = 0; attempt < 16 && m_file == INVALID_HANDLE_VALUE; ++attempt) {
        m_temporary = WideName(WinePathOfUnixPath(unixPath + ".new" + std::to_string(bridgePid) + "_" +
                                                  std::to_string(GetTickCount64() % 100000 + attempt)));
        m_file = CreateFileW(m_temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    const DWORD createError = GetLastError();
    LocalFree(sd);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_error = createError;
        m_temporary.clear();
        return Result::Failed;
    }
    m_private = !OthersMayRead(m_file);
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(kBridgeFileSize);
    if (!SetFilePointerEx(m_file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) return Fail(Result::Failed);
    m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(kBridgeFileSize), nullptr);
    if (!m_mapping) return Fail(Result::Failed);
    m_view = MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kBridgeFileSize);
    if (!m_view) return Fail(Result::Failed);
    BridgeInitHeader(m_view, bridgePid);
    // Replaces a file this user left (a crashed bridge's: a reader still mapping it keeps the old
    // pages). Another user's file in the sticky /dev/shm refuses to go: access denied.
    const std::wstring path = WideName(WinePathOfUnixPath(unixPath));
    if (!MoveFileExW(m_temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return Fail(GetLastError() == ERROR_ACCESS_DENIED ? Result::NotOurs : Result::Failed);
    }
    m_temporary.clear();
    m_path = path;
    return Result::Ok;
}

const SharedDataBlock& BridgeFile::Published() const {
    const auto* header = static_cast<const BridgeHeader*>(m_view);
    return *reinterpret_cast<const SharedDataBlock*>(static_cast<const char*>(m_view) +
                                                     kBridgeSlotOffset[header->publishedSlot & 1u]);
}

void BridgeFile::Remove() {
    Release();
    if (!m_path.empty()) DeleteFileW(m_path.c_str());
    m_path.clear();
}

BridgeFile::Result BridgeFile::Fail(Result result) {
    m_error = GetLastError();
    Release();
    return result;
}

void BridgeFile::Release() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) CloseHandle(m_mapping);
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    if (!m_temporary.empty()) DeleteFileW(m_temporary.c_str());
    m_view = nullptr;
    m_mapping = nullptr;
    m_file = INVALID_HANDLE_VALUE;
    m_temporary.clear();
}
