// Files by name. Inside the program every file name is UTF-8; each edition
// hands such a name to its system in the form the system takes (the wide
// calls on Windows, where the narrow ones would turn what lies outside the
// ANSI code page into '?').
#pragma once

#include <sys/stat.h>

#include <cstdio>

// std::fopen, for a UTF-8 name.
std::FILE* openNamedFile(const char* name, const char* mode);

// stat, for a UTF-8 name: 0 with status filled in, else -1 with errno set.
int statNamedFile(const char* name, struct stat* status);

// std::remove, for a UTF-8 name.
int removeNamedFile(const char* name);
