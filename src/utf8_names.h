// SPDX-License-Identifier: MIT

#pragma once

#include <cstdio>

// File names in UTF-8, from the command line to the open and into every message.
// Windows hands main its arguments in the ANSI code page, which holds few of the names
// that a user can give (日本語.ogg in a Western one, Björk.ogg in a Japanese one), and
// opens a narrow name in that code page too; its console shows output in a code page of
// its own. Elsewhere the arguments are already the bytes that name the file, and are
// kept as they are.

// Makes argv the command line in UTF-8, and has the console show output as UTF-8 until
// the program ends.
void takeArgumentsInUtf8(int &argc, char **&argv);

// std::fopen(path, "rb") of a name in UTF-8.
std::FILE *openForReading(const char *path);

#ifndef _WIN32
inline void takeArgumentsInUtf8(int &, char **&) {}

inline std::FILE *openForReading(const char *path) {
    return std::fopen(path, "rb");
}
#endif
