// Output files: streams written as they are; regular files through a
// temporary file beside the target, renamed over it when kept.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
// windows.h first: io.h and fcntl.h are the C runtime's.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_names.h"
#if defined(_WIN32)
#include "platform/win32/win32_text.h"
#endif

namespace {

// Windows takes either slash between names.
#if defined(_WIN32)
constexpr const char* SLASHES = "/\\";
#else
constexpr const char* SLASHES = "/";
#endif

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of(SLASHES);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of(SLASHES);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a new one takes the place of: the end of any symbolic links, so
// that a link stays a link to the new content.
#if defined(_WIN32)
// Windows: links are rare and the C runtime cannot resolve them; the path is the target.
std::string targetOf(const std::string& path) {
    return path;
}

// rename does not replace an existing file there; MoveFileEx does.
int moveOver(const char* from, const char* to) {
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    errno = EACCES;
    return -1;
}

// mkstemp's work: a fresh name, created only if no file has it.
int makeTemporary(std::string& pattern) {
    const std::string base = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pattern = base;
        if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0) return -1;
        const int descriptor =
            _wopen(wideFromUtf8(pattern.c_str()).c_str(),
                   _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}
#else
int moveOver(const char* from, const char* to) {
    return rename(from, to);
}

int makeTemporary(std::string& pattern) {
    return mkstemp(pattern.data());
}

std::string targetOf(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) return path;  // names nothing yet
    link[length] = '\0';           // a dangling link: the file it would make
    return link[0] == '/' ? std::string(link) : folderOf(path) + "/" + link;
}
#endif

// A new file beside target with a name of its own; its descriptor, or -1.
int makeSibling(const std::string& target, const char* kind, std::string& name) {
    std::string pattern = folderOf(target) + "/." + nameOf(target) + "." + kind + "-XXXXXX";
    const int descriptor = makeTemporary(pattern);
    if (descriptor >= 0) name = pattern;
    return descriptor;
}

#if !defined(_WIN32)
// The permissions a file made by fopen would get (or the old file's).
mode_t newFileMode(const struct stat* old) {
    if (old != nullptr) return old->st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
#endif

std::FILE* openTemporary(OutputFile& output, const struct stat* old) {
    const int descriptor = makeSibling(output.target, "new", output.temporary);
    if (descriptor < 0) return nullptr;
#if defined(_WIN32)
    (void)old;  // the new file gets the folder's permissions
#else
    fchmod(descriptor, newFileMode(old));
#endif
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        removeNamedFile(output.temporary.c_str());
        output.temporary.clear();
        errno = error;
    }
    return file;
}

// Live: the old file moved aside, the new one made under the target's name.
std::FILE* openLive(OutputFile& output, const struct stat* old) {
    if (old != nullptr) {
        const int descriptor = makeSibling(output.target, "old", output.backup);
        if (descriptor < 0) return nullptr;
        close(descriptor);
        if (moveOver(output.target.c_str(), output.backup.c_str()) != 0) {
            const int error = errno;
            removeNamedFile(output.backup.c_str());
            output.backup.clear();
            errno = error;
            return nullptr;
        }
    }
    std::FILE* file = openNamedFile(output.target.c_str(), "wbx");
    if (file == nullptr && !output.backup.empty()) {
        const int error = errno;
        moveOver(output.backup.c_str(), output.target.c_str());
        output.backup.clear();
        errno = error;
    }
    return file;
}

}  // namespace

bool openOutputFile(OutputFile& output, const std::string& path, bool live) {
    output = OutputFile{nullptr, path, "", "", "", true, false, path == "-", false};
    if (output.isStdout) {
#if defined(_WIN32)
        // Standard output starts in text mode there, which would turn every
        // LF byte of the data into CR LF.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        output.file = stdout;
        return true;
    }
    struct stat status;
    const bool exists = statNamedFile(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        output.file = openNamedFile(path.c_str(), "wb");  // a FIFO, a device: streamed
        return output.file != nullptr;
    }
    output.stream = false;
    output.created = !exists;
    output.target = targetOf(path);
    output.live = live;
    output.file = live ? openLive(output, exists ? &status : nullptr)
                       : openTemporary(output, exists ? &status : nullptr);
    return output.file != nullptr;
}

bool closeOutputFile(OutputFile& output) {
    if (output.file == nullptr) return true;
    const bool flushed = std::fflush(output.file) == 0 && std::ferror(output.file) == 0;
    const int flushError = errno;
    const bool closed = output.isStdout || std::fclose(output.file) == 0;
    output.file = nullptr;
    if (!flushed) errno = flushError;
    return flushed && closed;
}

bool keepOutputFile(OutputFile& output) {
    if (!output.temporary.empty()) {
        if (moveOver(output.temporary.c_str(), output.target.c_str()) != 0) return false;
        output.temporary.clear();
    }
    if (!output.backup.empty()) removeNamedFile(output.backup.c_str());
    output.backup.clear();
    output.created = false;  // nothing is removed after this
    return true;
}

void discardOutputFile(OutputFile& output) {
    const int error = errno;  // the reason the caller reports
    if (output.file != nullptr && !output.isStdout) std::fclose(output.file);
    output.file = nullptr;
    if (!output.temporary.empty()) removeNamedFile(output.temporary.c_str());
    output.temporary.clear();
    // A live file not yet kept is this run's own: removed, the old one put back.
    if (output.live && (output.created || !output.backup.empty()))
        removeNamedFile(output.target.c_str());
    if (!output.backup.empty()) moveOver(output.backup.c_str(), output.target.c_str());
    output.backup.clear();
    output.created = false;
    output.target.clear();
    errno = error;
}
