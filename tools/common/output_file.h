// Where a tool writes a file the user named. A regular file is created or
// overwritten; anything else (a pipe, a FIFO, a character device, and
// standard output for "-" whatever it is) is a stream: written in order,
// never sought in, and never removed. On failure a tool removes only a regular file it created
// itself (discardOutputFile): a FIFO, /dev/stdout or a file that was already there is left alone.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* file;   // null when closed
    std::string path;  // as the user gave it
    bool stream;       // not a regular file: no seeking back, never removed
    bool created;      // this tool made the file
    bool isStdout;     // "-": standard output, flushed but not closed
};

// Opens path for writing ("-" is standard output). False with errno set when
// it cannot be opened.
bool openOutputFile(OutputFile& output, const std::string& path);
// Flushes and closes; false (errno set) when anything written failed.
bool closeOutputFile(OutputFile& output);
// Closes (ignoring errors) and removes the file if this tool created it.
void discardOutputFile(OutputFile& output);

// True when the output would write over the file at inputPath: both name the
// same existing file (same device and inode; "-" is whatever standard output
// is). Checked before an output is opened, which would truncate it.
bool isSameFile(const std::string& outputPath, const std::string& inputPath);

#if defined(_WIN32)
// isSameFile on Windows, by the file ids the system keeps (file_identity_win32.cpp).
bool isSameFileById(const std::string& outputPath, const std::string& inputPath);
#endif
