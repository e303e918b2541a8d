// Whether two paths name one file, on Windows: the C runtime's inode is 0 for
// every file there, so the volume and file index the system keeps per file
// are compared instead. "-" is standard output.
#include <windows.h>

#include <string>

#include "output_file.h"

namespace {

struct FileId {
    DWORD volume, indexHigh, indexLow;
};

bool idOfHandle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    id = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

bool idOfPath(const std::string& path, FileId& id) {
    if (path == "-") return idOfHandle(GetStdHandle(STD_OUTPUT_HANDLE), id);
    // No access asked, only the attributes; folders open with the backup flag.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = idOfHandle(handle, id);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}

}  // namespace

bool isSameFileById(const std::string& outputPath, const std::string& inputPath) {
    FileId output, input;
    return idOfPath(outputPath, output) && idOfPath(inputPath, input) &&
           output.volume == input.volume && output.indexHigh == input.indexHigh &&
           output.indexLow == input.indexLow;
}
