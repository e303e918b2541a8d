// Output files that are created, overwritten or streamed according to what
// the path names, and removed on failure only when the tool made them.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

#if !defined(_WIN32)
bool statPath(const std::string& path, struct stat& status) {
    if (path == "-") return fstat(STDOUT_FILENO, &status) == 0;
    return stat(path.c_str(), &status) == 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif

// A new regular file, or (when the path exists, or appears meanwhile) the
// existing one, truncated if it is regular.
std::FILE* openPath(OutputFile& output) {
    struct stat status;
    if (stat(output.path.c_str(), &status) != 0 && errno == ENOENT) {
        // "x": fails rather than open a file that someone made since the stat.
        std::FILE* file = std::fopen(output.path.c_str(), "wbx");
        if (file != nullptr || errno != EEXIST) {
            output.created = file != nullptr;
            return file;
        }
    }
    return std::fopen(output.path.c_str(), "wb");
}

}  // namespace

bool openOutputFile(OutputFile& output, const std::string& path) {
    output = OutputFile{nullptr, path, true, false, path == "-"};
#if defined(_WIN32)
    // Standard output starts in text mode there, which would turn every LF
    // byte of the data into CR LF.
    if (output.isStdout) _setmode(_fileno(stdout), _O_BINARY);
#endif
    output.file = output.isStdout ? stdout : openPath(output);
    if (output.file == nullptr) return false;
    struct stat status;
    const bool known = fstat(fileno(output.file), &status) == 0;
    // Standard output is always streamed: even a regular file behind it may be
    // opened for appending, or hold what was written before this tool ran.
    output.stream = output.isStdout || !known || !S_ISREG(status.st_mode);
    return true;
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

void discardOutputFile(OutputFile& output) {
    const int error = errno;  // the reason the caller reports
    if (output.file != nullptr && !output.isStdout) std::fclose(output.file);
    output.file = nullptr;
    if (output.created && !output.stream) std::remove(output.path.c_str());
    output.created = false;
    errno = error;
}

bool isSameFile(const std::string& outputPath, const std::string& inputPath) {
#if defined(_WIN32)
    return isSameFileById(outputPath, inputPath);
#else
    struct stat output, input;
    return statPath(outputPath, output) && statPath(inputPath, input) && sameInode(output, input);
#endif
}
