// Where a tool writes a file the user named. A regular file (or a name that
// does not exist yet) is written to a new file in its folder and put in its
// place only when kept, so a run that fails or is stopped leaves what was
// there untouched; anything else (a pipe, a FIFO, a character device, and
// standard output for "-" whatever it is) is a stream: written in order,
// never sought in, never renamed and never removed. A name that cannot be
// looked at (a loop of symbolic links, a folder that cannot be searched) is
// refused before anything is written.
//
// The new file has no name until it is kept where the system allows it
// (Linux: O_TMPFILE, linked into the folder when complete), so that a run
// killed outright leaves nothing; elsewhere it is a hidden file named with the
// run's process id, which the next run writing there removes once that
// process is gone (leftover_files.h).
//
// A live file is for a reader that follows the file while it grows (ffmpeg
// reading introcapture's WAV): it is written under its own name, and an old
// file of that name is moved aside and put back if the run does not keep the
// new one (or, after a killed run, by the next one).
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* file;     // null when closed
    std::string path;    // as the user gave it
    std::string target;  // the file replaced when kept (links followed); "" for a stream
    std::string
        temporary;       // written until kept, when it has a name; "" for a stream or a live file
    std::string backup;  // live: the old file, moved aside until kept; "" when none
    std::string
        madeRecord;  // live: the record that the target is this run's new file; "" when none
    bool unnamed;    // written to a file without a name, linked in place when kept
    bool stream;     // not a regular file: no seeking back, never removed
    bool created;    // no file of that name was there before
    bool isStdout;   // "-": standard output, flushed but not closed
    bool live;       // written under the target's own name
};

// Opens path for writing ("-" is standard output). False with errno set when
// it cannot be opened.
bool openOutputFile(OutputFile& output, const std::string& path, bool live = false);
// Flushes and closes (a file without a name stays open until it is linked in
// place); false (errno set) when anything written failed. The file is not in
// place until keepOutputFile.
bool closeOutputFile(OutputFile& output);
// After closeOutputFile: puts the new file in place of the target; false
// (errno set) when it cannot be.
bool keepOutputFile(OutputFile& output);
// Closes (ignoring errors) and removes what this tool wrote, leaving what
// was there before as it was.
void discardOutputFile(OutputFile& output);

// The outputs of a run are discarded on every way out (a failure, a stop,
// running out of memory on the way) unless the run marks them kept:
//     OutputsUnlessKept outputs{[&] { discardWav(wav); }};  ...  outputs.keep = true;
template <typename Discard>
struct OutputsUnlessKept {
    Discard discard;
    bool keep = false;
    ~OutputsUnlessKept() {
        if (!keep) discard();
    }
};
template <typename Discard>
OutputsUnlessKept(Discard) -> OutputsUnlessKept<Discard>;
