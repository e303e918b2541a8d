// File identity by device and inode (POSIX); a path that does not exist yet
// by its nearest existing folder and the names below it.
#include "file_identity.h"

#if !defined(_WIN32)  // the Windows form is file_identity_win32.cpp
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on links followed

FileIdentity fromStatus(const struct stat& status, std::string missing) {
    return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            std::move(missing)};
}

// A dangling symbolic link names the file it would create: its target, read
// relative to the folder the link is in.
bool followDanglingLink(std::filesystem::path& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const std::filesystem::path link(target);
    path = link.is_absolute() ? link : path.parent_path() / link;
    return true;
}

}  // namespace

FileIdentity identifyFile(const std::string& path) {
    struct stat status;
    if (path == "-") {
        if (fstat(STDOUT_FILENO, &status) != 0) return {};
        return fromStatus(status, "");
    }
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    for (int links = 0; links < MAX_LINKS; ++links) {
        if (stat(p.c_str(), &status) == 0) return fromStatus(status, "");
        if (!followDanglingLink(p)) break;
        p = p.lexically_normal();
    }
    // Up to the nearest folder that exists; the rest is what would be made.
    std::filesystem::path missing = p.filename();
    for (std::filesystem::path folder = p.parent_path();; folder = folder.parent_path()) {
        const std::filesystem::path look = folder.empty() ? "." : folder;
        if (stat(look.c_str(), &status) == 0) return fromStatus(status, missing.string());
        if (folder.empty() || folder == folder.parent_path()) return {};
        missing = folder.filename() / missing;
    }
}

#endif

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode &&
           a.missing == b.missing;
}

bool isSameFile(const std::string& a, const std::string& b) {
    return sameFile(identifyFile(a), identifyFile(b));
}

bool isNullDevice(const FileIdentity& identity) {
#if defined(_WIN32)
    return identity.missing.empty() && sameFile(identity, identifyFile("NUL"));
#else
    return identity.missing.empty() && sameFile(identity, identifyFile("/dev/null"));
#endif
}

NamedPath namePath(const std::string& option, const std::string& path) {
    return {option, path, identifyFile(path)};
}

std::string clashMessage(const NamedPath& a, const NamedPath& b) {
    if (a.option.empty()) return "will not write " + b.path + ": it is the module " + a.path;
    if (b.option.empty()) return "will not write " + a.path + ": it is the module " + b.path;
    return a.option + " " + a.path + " and " + b.option + " " + b.path + " name the same file";
}

std::string findSameFile(const std::vector<NamedPath>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = i + 1; j < paths.size(); ++j) {
            if (sameFile(paths[i].identity, paths[j].identity) &&
                !isNullDevice(paths[i].identity)) {
                return clashMessage(paths[i], paths[j]);
            }
        }
    }
    return "";
}
