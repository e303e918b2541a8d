// Output files: streams written as they are; regular files through a new
// file in the target's folder (unnamed where the system allows), put over the
// target when kept.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
// windows.h first: io.h is the C runtime's.
#include <windows.h>

#include <io.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "file_identity.h"
#include "leftover_files.h"
#include "platform/file_names.h"
#if defined(_WIN32)
#include "platform/win32/win32_text.h"
#endif

namespace {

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

// The permissions a file made by fopen would get (or the old file's).
mode_t newFileMode(const struct stat* old) {
    if (old != nullptr) return old->st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
#endif

#if defined(O_TMPFILE)
// The name through which an unnamed file is linked into a folder.
std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// A file without a name in the target's folder, or -1 where the file system
// (or a missing /proc, through which it is linked) does not allow one.
int openUnnamed(const std::string& target, const struct stat* old) {
    const int descriptor = open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (descriptor < 0) return -1;
    fchmod(descriptor, newFileMode(old));
    if (access(descriptorPath(descriptor).c_str(), F_OK) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Gives the unnamed file a name of this run's, then renames it over the
// target: a kill between the two leaves a file the next run removes.
bool linkUnnamed(OutputFile& output) {
    static unsigned serial = 0;
    const std::string from = descriptorPath(fileno(output.file));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = "l";  // appended, not "l" + ...: GCC 12 warns of that wrongly
        suffix += std::to_string(++serial);
        const std::string name = runFileName(output.target, "new", suffix);
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (moveOver(name.c_str(), output.target.c_str()) == 0) return true;
        const int error = errno;
        removeNamedFile(name.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}
#else
int openUnnamed(const std::string&, const struct stat*) {
    return -1;
}

bool linkUnnamed(OutputFile&) {
    errno = EINVAL;  // never called: nothing is unnamed here
    return false;
}
#endif

// A new named file beside target, named with this run's id; its descriptor, or -1.
int makeRunFile(const std::string& target, std::string& name) {
    std::string pattern = runFileName(target, "new", "XXXXXX");
    const int descriptor = makeTemporary(pattern);
    if (descriptor >= 0) name = pattern;
    return descriptor;
}

std::FILE* openTemporary(OutputFile& output, const struct stat* old) {
    int descriptor = openUnnamed(output.target, old);
    output.unnamed = descriptor >= 0;
    if (!output.unnamed) {
        descriptor = makeRunFile(output.target, output.temporary);
        if (descriptor < 0) return nullptr;
#if !defined(_WIN32)
        fchmod(descriptor, newFileMode(old));
#endif
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        if (!output.temporary.empty()) removeNamedFile(output.temporary.c_str());
        output.temporary.clear();
        errno = error;
    }
    return file;
}

// The number the file system knows a file by, as run file names carry it.
std::string fileNumber(const std::string& path) {
    const FileIdentity identity = identifyFile(path);
    return identity.known && identity.missing.empty() ? std::to_string(identity.inode) : "";
}

// Live: the new file made under the target's own name, the old one (if any)
// moved aside first. The names beside it say which new file they belong to,
// so that after a kill the next run knows what to put back.
std::FILE* openLive(OutputFile& output, bool exists) {
    const std::string aside = runFileName(output.target, "old", "");
    if (exists && moveOver(output.target.c_str(), aside.c_str()) != 0) return nullptr;
    std::FILE* file = openNamedFile(output.target.c_str(), "wbx");
    if (file == nullptr) {
        const int error = errno;
        if (exists) moveOver(aside.c_str(), output.target.c_str());
        errno = error;
        return nullptr;
    }
    const std::string number = fileNumber(output.target);
    if (exists) {
        output.backup = runFileName(output.target, "old", number);
        if (number.empty() || moveOver(aside.c_str(), output.backup.c_str()) != 0) {
            output.backup = aside;
        }
    } else if (!number.empty()) {
        const std::string record = runFileName(output.target, "made", number);
        std::FILE* made = openNamedFile(record.c_str(), "wbx");
        if (made != nullptr && std::fclose(made) == 0) output.madeRecord = record;
    }
    return file;
}

// The file output.path names now: false (errno set) when it cannot be
// looked at, which a name that does not exist yet can.
bool lookAt(const std::string& path, struct stat& status, bool& exists) {
    exists = statNamedFile(path.c_str(), &status) == 0;
    return exists || errno == ENOENT;
}

}  // namespace

bool openOutputFile(OutputFile& output, const std::string& path, bool live) {
    output = OutputFile{nullptr, path, "", "", "", "", false, true, false, path == "-", false};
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
    bool exists = false;
    if (!lookAt(path, status, exists)) return false;
    if (exists && !S_ISREG(status.st_mode)) {
        output.file = openNamedFile(path.c_str(), "wb");  // a FIFO, a device: streamed
        return output.file != nullptr;
    }
    output.stream = false;
    output.target = targetOf(path);
    output.live = live;
    // What a killed run left there may be put back or removed: looked at again after.
    settleLeftoversBeside(output.target);
    if (!lookAt(path, status, exists)) return false;
    output.created = !exists;
    output.file =
        live ? openLive(output, exists) : openTemporary(output, exists ? &status : nullptr);
    return output.file != nullptr;
}

bool closeOutputFile(OutputFile& output) {
    if (output.file == nullptr) return true;
    const bool flushed = std::fflush(output.file) == 0 && std::ferror(output.file) == 0;
    const int flushError = errno;
    if (output.unnamed) {
        if (!flushed) errno = flushError;
        return flushed;  // closed once linked: closing now would delete it
    }
    const bool closed = output.isStdout || std::fclose(output.file) == 0;
    output.file = nullptr;
    if (!flushed) errno = flushError;
    return flushed && closed;
}

bool keepOutputFile(OutputFile& output) {
    if (output.unnamed) {
        if (!linkUnnamed(output)) return false;
        const bool closed = std::fclose(output.file) == 0;
        output.file = nullptr;
        output.unnamed = false;
        if (!closed) return false;
    }
    if (!output.temporary.empty()) {
        if (moveOver(output.temporary.c_str(), output.target.c_str()) != 0) return false;
        output.temporary.clear();
    }
    if (!output.backup.empty()) removeNamedFile(output.backup.c_str());
    if (!output.madeRecord.empty()) removeNamedFile(output.madeRecord.c_str());
    output.backup.clear();
    output.madeRecord.clear();
    output.created = false;  // nothing is removed after this
    return true;
}

void discardOutputFile(OutputFile& output) {
    const int error = errno;  // the reason the caller reports
    if (output.file != nullptr && !output.isStdout) std::fclose(output.file);  // unnamed: gone
    output.file = nullptr;
    output.unnamed = false;
    if (!output.temporary.empty()) removeNamedFile(output.temporary.c_str());
    output.temporary.clear();
    // A live file not yet kept is this run's own: removed, the old one put back.
    if (output.live && (output.created || !output.backup.empty()))
        removeNamedFile(output.target.c_str());
    if (!output.backup.empty()) moveOver(output.backup.c_str(), output.target.c_str());
    if (!output.madeRecord.empty()) removeNamedFile(output.madeRecord.c_str());
    output.backup.clear();
    output.madeRecord.clear();
    output.created = false;
    output.target.clear();
    errno = error;
}
