// Whether two paths name one file: the only place that knows how a file is
// told apart from another (here its device and inode number, which see through
// symbolic and hard links). A path that names nothing yet is known by the
// nearest folder above it that exists and the rest of the path, so two outputs
// that would create the same new file are found too.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    bool known;       // false when the path cannot be looked at (no such folder, no access)
    uint64_t device;  // of the file, or of the nearest existing folder above it
    uint64_t inode;
    std::string missing;  // the path below that folder that does not exist yet; "" when it all does
};

// The identity of what path names, following symbolic links; "-" is standard output.
FileIdentity identifyFile(const std::string& path);
// One file (or one file to be), whatever names led to it.
bool sameFile(const FileIdentity& a, const FileIdentity& b);
// identifyFile on both, then sameFile.
bool isSameFile(const std::string& a, const std::string& b);
// The null device, which any number of outputs may share.
bool isNullDevice(const FileIdentity& identity);
