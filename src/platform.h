// SPDX-License-Identifier: MIT

#pragma once

#include <cstdio>
#include <cstdlib>

// What oggplay does in a way of each system's own: names of files, the end of the
// process, and what the device clock tells. Elsewhere than on Windows, each is the
// standard call.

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

// std::exit(status), also while the audio device is open and its threads run. On
// Windows std::exit ends in ExitProcess, which stops every other thread wherever it is
// and only then runs each DLL's detach: a thread of OpenAL's stopped while it started
// held the lock of the threads' runtime (libwinpthread) that the detach of libgomp (which
// libsoxr loads) takes, and the process waited for ever. So there the exit handlers run
// and the streams are flushed as std::exit does it, and the process ends without the
// detach, whose work the end of a process does anyway.
[[noreturn]] void endProcess(int status);

// Ends the process at once, once stderr is out: without the exit handlers and without
// the libraries' own clean-up, which can crash under a backend's thread that still
// reports a lost device (OpenAL Soft 1.19 ends its log there). On Windows, endProcess.
[[noreturn]] void endProcessNow(int status);

// True where the device clock may move on while the sound server behind the device
// takes nothing: under Wine, whose audio drivers run the clock on a timer of their own
// and drop what the server does not take (its pulse driver, at two thirds of the pace
// while PulseAudio holds its stream). Elsewhere the clock moves on only as the server or
// the system's audio engine takes samples, or as a device of the library's own plays.
bool deviceClockRunsOnItsOwn();

#ifndef _WIN32
inline void takeArgumentsInUtf8(int &, char **&) {}

inline std::FILE *openForReading(const char *path) {
    return std::fopen(path, "rb");
}

[[noreturn]] inline void endProcess(int status) {
    std::exit(status);
}

[[noreturn]] inline void endProcessNow(int status) {
    std::fflush(stderr);
    std::_Exit(status);
}

inline bool deviceClockRunsOnItsOwn() {
    return false;
}
#endif
