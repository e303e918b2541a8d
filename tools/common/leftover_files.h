// The files a run keeps beside an output while it writes it, and what the
// next run does with those of a run that was killed before it could clean up.
// Each such file is named ".NAME.KIND-PID" or ".NAME.KIND-PID-SUFFIX" beside
// the output NAME, PID being the process that made it:
//   new-PID-X     a temporary file, put in place when complete (the fallback
//                 where the system has no unnamed files, and for the instant
//                 between linking an unnamed file and renaming it over NAME)
//   old-PID-ID    a live output's old file, moved aside while the new one
//                 (file number ID) is written under NAME
//   old-PID       the same in the instant before the new file exists
//   made-PID-ID   a live output's record that NAME (file number ID) is new
// The first output a run opens in a folder settles the files there whose
// process is gone: a temporary is removed, an old file is put back in place of
// the new one it made way for (or removed, when NAME has since become another
// file), and a made file is removed with its record. Nothing else is touched.
#pragma once

#include <string>

// The folder a path is in ("." for a bare name) and its last name.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// The name of this run's file of kind ("new", "old", "made") beside target,
// with "-suffix" when suffix is not empty.
std::string runFileName(const std::string& target, const char* kind, const std::string& suffix);

// Settles the files of gone runs in the folder of target, once per folder in a run.
void settleLeftoversBeside(const std::string& target);

// This process's id, as run file names carry it.
long thisProcessId();
