// Run file names and the settling of the files of runs that are gone: the
// only place that knows whether another process still runs.
#include "leftover_files.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "file_identity.h"
#include "utf8_path.h"

namespace {

// Windows takes either slash between names.
#if defined(_WIN32)
constexpr const char* SLASHES = "/\\";
#else
constexpr const char* SLASHES = "/";
#endif

// A run file's name, read back: ".NAME.KIND-PID[-SUFFIX]".
struct RunFile {
    std::string name;  // the file itself, in its folder
    std::string output;
    std::string kind;
    long pid;
    std::string suffix;
};

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Only the suffixes runs give: a temporary's letters and digits, a file
// number, or none (an old file in the instant before its new one exists).
bool isRunSuffix(const std::string& kind, const std::string& suffix, bool given) {
    constexpr const char* LETTERS_AND_DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (kind == "new") {
        return !suffix.empty() && suffix.find_first_not_of(LETTERS_AND_DIGITS) == std::string::npos;
    }
    return allDigits(suffix) || (kind == "old" && !given);
}

// The kind ends at the last dot: NAME may hold dots and dashes, the rest never does.
bool readRunFile(const std::string& name, RunFile& file) {
    const size_t dot = name.rfind('.');
    if (name.size() < 2 || name[0] != '.' || dot == std::string::npos || dot < 2) return false;
    const std::string rest = name.substr(dot + 1);
    const size_t dash = rest.find('-');
    if (dash == std::string::npos) return false;
    file.kind = rest.substr(0, dash);
    if (file.kind != "new" && file.kind != "old" && file.kind != "made") return false;
    const size_t secondDash = rest.find('-', dash + 1);
    const std::string pid = rest.substr(dash + 1, secondDash - dash - 1);
    file.suffix = secondDash == std::string::npos ? "" : rest.substr(secondDash + 1);
    if (!allDigits(pid) || pid.size() > 9) return false;
    if (!isRunSuffix(file.kind, file.suffix, secondDash != std::string::npos)) return false;
    file.name = name;
    file.output = name.substr(1, dot - 1);
    file.pid = std::atol(pid.c_str());
    return true;
}

// Whether the process that made a run file has ended. This process counts as
// running: what it has made it settles itself.
bool processIsGone(long pid) {
    if (pid == thisProcessId()) return false;
#if defined(_WIN32)
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD status = 0;
    const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
    CloseHandle(process);
    return !running;
#else
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

bool isFileNumber(const std::string& path, const std::string& number) {
    const FileIdentity identity = identifyFile(path);
    return identity.known && identity.missing.empty() && allDigits(number) &&
           std::to_string(identity.inode) == number;
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(pathFromUtf8(path), error));
}

// Puts from in the place of to, replacing it.
void moveOver(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(pathFromUtf8(from), pathFromUtf8(to), error);
}

void removeFile(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(pathFromUtf8(path), error);
}

// What a gone run left: see the header.
void settle(const std::string& folder, const RunFile& file) {
    const std::string path = folder + "/" + file.name;
    const std::string output = folder + "/" + file.output;
    if (file.kind == "new") {
        removeFile(path);
    } else if (file.kind == "old") {
        if (!exists(output) || isFileNumber(output, file.suffix)) {
            moveOver(path, output);
        } else if (!file.suffix.empty()) {
            removeFile(path);  // the output has become another file since
        }                      // else the new file may be the user's: nothing tells, so both stay
    } else {
        if (isFileNumber(output, file.suffix)) removeFile(output);
        removeFile(path);
    }
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of(SLASHES);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of(SLASHES);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

long thisProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

std::string runFileName(const std::string& target, const char* kind, const std::string& suffix) {
    std::string name = folderOf(target) + "/." + nameOf(target) + "." + kind + "-" +
                       std::to_string(thisProcessId());
    return suffix.empty() ? name : name + "-" + suffix;
}

void settleLeftoversBeside(const std::string& target) {
    static std::vector<std::string> settledFolders;
    const std::string folder = folderOf(target);
    if (std::find(settledFolders.begin(), settledFolders.end(), folder) != settledFolders.end()) {
        return;
    }
    settledFolders.push_back(folder);
    // Read first, settled after: the folder changes as they are.
    std::vector<RunFile> gone;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(folder), error)) {
        RunFile file;
        if (readRunFile(utf8FromPath(entry.path().filename()), file) && processIsGone(file.pid)) {
            gone.push_back(file);
        }
    }
    for (const RunFile& file : gone)
        settle(folder, file);
}
