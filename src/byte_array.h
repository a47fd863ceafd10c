// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>

// A growable array of bytes on malloc and realloc. glibc serves large blocks from mmap
// and grows them with mremap, so that growing copies nothing and the room not yet
// written costs no memory: the array can grow by appending alone, without being sized
// ahead, at the cost of a block of exactly the right size.
struct ByteArray {
    char *data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// Appends count bytes at the end; false, with the array unchanged, when there is no
// memory for them.
bool appendBytes(ByteArray &array, const void *bytes, std::size_t count);

// Makes the array count bytes longer, leaving the new bytes for the caller to write;
// false, with the array unchanged, when there is no memory for them.
bool extendBytes(ByteArray &array, std::size_t count);

// Frees the bytes and leaves the array empty.
void releaseBytes(ByteArray &array);
