// File identity on Windows: the C runtime's inode is 0 for every file there,
// so a file is known by its volume's serial number and the file index the
// system keeps for it. A path that does not exist yet is known, as on POSIX, by
// the nearest folder above it that exists and the names below it. NUL, the
// null device, has an identity of its own.
#include <windows.h>

#include <filesystem>
#include <string>

#include "file_identity.h"
#include "platform/win32/win32_text.h"
#include "utf8_path.h"

namespace {

constexpr uint64_t NULL_DEVICE_VOLUME = UINT64_MAX;

bool identifyHandle(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    identity.known = true;
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return true;
}

// No access asked, only the attributes; folders open with the backup flag.
bool identifyExisting(const std::string& path, FileIdentity& identity) {
    const HANDLE handle = CreateFileW(wideFromUtf8(path.c_str()).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identifyHandle(handle, identity);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}

bool isNullDeviceName(const std::string& path) {
    return _stricmp(path.c_str(), "NUL") == 0 || _stricmp(path.c_str(), "\\\\.\\NUL") == 0;
}

}  // namespace

FileIdentity identifyFile(const std::string& path) {
    FileIdentity identity{};
    if (path == "-") {
        if (!identifyHandle(GetStdHandle(STD_OUTPUT_HANDLE), identity)) return {};
        return identity;
    }
    if (isNullDeviceName(path)) return {true, NULL_DEVICE_VOLUME, 0, ""};
    const std::filesystem::path p = pathFromUtf8(path).lexically_normal();
    if (identifyExisting(utf8FromPath(p), identity)) return identity;
    // Up to the nearest folder that exists; the rest is what would be made.
    std::filesystem::path missing = p.filename();
    for (std::filesystem::path folder = p.parent_path();; folder = folder.parent_path()) {
        const std::filesystem::path look = folder.empty() ? "." : folder;
        if (identifyExisting(utf8FromPath(look), identity)) {
            identity.missing = utf8FromPath(missing);
            return identity;
        }
        if (folder.empty() || folder == folder.parent_path()) return {};
        missing = folder.filename() / missing;
    }
}
