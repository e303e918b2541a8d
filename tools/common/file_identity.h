// Whether two paths name one file: the only place that knows how a file is
// told apart from another (here its device and inode number, which see through
// symbolic and hard links). A path that names nothing yet is known by the
// nearest folder above it that exists and the rest of the path, so two outputs
// that would create the same new file are found too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// An input or output of a run, as the user named it.
struct NamedPath {
    std::string option;  // "--wav", or "" for the input (the module)
    std::string path;
    FileIdentity identity;  // identifyFile(path)
};
NamedPath namePath(const std::string& option, const std::string& path);
// Why a run that writes an output to b would write over a (the input, or
// another output): "will not write OUT: it is the module IN" or "--x A and
// --y B name the same file".
std::string clashMessage(const NamedPath& a, const NamedPath& b);
// The first two of paths that are one file (the null device excepted), as
// clashMessage words it; "" when every one is a file of its own.
std::string findSameFile(const std::vector<NamedPath>& paths);
