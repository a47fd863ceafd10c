#pragma once

#include <cstddef>
#include <string>

// What the loader's tests ask of their own process, which each system answers in its own
// way: own_process.cpp on Linux, own_process_windows.cpp on Windows.

// Whether this process has the file at path open; on Windows, whether any process has,
// which an open that shares the file with none finds out.
bool holdsOpen(const std::string &path);

// Why limitMemory has no effect here; empty where it has.
std::string memoryCannotBeLimited();

// Leaves this process only this many more bytes of memory, so that an allocation of more
// fails: of its address space on Linux, of its committed memory on Windows (through a
// job's limit).
void limitMemory(std::size_t moreBytes);
