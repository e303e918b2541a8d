// How a program names itself in its messages: as it was started (the last
// part of argv[0], so a copy installed or linked under another name says that
// name), and the one line every program of the project writes when memory
// runs out.
#pragma once

// Takes the name from argv0; fallback when argv0 is null or names nothing.
void setProgramName(const char* argv0, const char* fallback);
// The name set last ("intro" before any is set).
const char* programName();
// Writes "NAME: out of memory" on standard error, allocating nothing.
void reportOutOfMemory();
// For a program that cannot unwind (the core has no exceptions): from now on
// running out of memory anywhere reports it and ends the process with status 1.
void exitOnOutOfMemory();
