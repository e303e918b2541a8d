// Where the intro finds its music when it is installed: the working folder
// comes first (the program opens "floop.xm" there), then the copy in the data
// folder beside the executable's own folder, so a start from a desktop menu
// or from a terminal in any folder finds it.
#pragma once

#include <cstddef>

// The installed copy of fileName for an executable at executablePath:
// ../share/tarvex2001/fileName from the executable's folder, written without
// the "..". False when the path is not absolute or the result does not fit in
// size bytes.
bool installedModulePath(const char* executablePath, const char* fileName, char* out, size_t size);

// The copy of fileName in the folder of the executable at executablePath (the
// Windows edition keeps its music beside the .exe); either slash separates
// names. False when the path names no folder or the result does not fit.
bool modulePathBesideExecutable(const char* executablePath, const char* fileName, char* out,
                                size_t size);

// Whether opening fileName fails because it does not exist, the one case in
// which the installed copy is used.
bool moduleFileMissing(const char* fileName);
