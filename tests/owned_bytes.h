#pragma once

#include "byte_array.h"

#include <vector>

// A ByteArray that a test owns, freed when the test is done with it.
struct OwnedBytes {
    ByteArray array;

    OwnedBytes() = default;
    explicit OwnedBytes(const std::vector<char> &initial) {
        appendBytes(array, initial.data(), initial.size());
    }
    OwnedBytes(const OwnedBytes &) = delete;
    OwnedBytes &operator=(const OwnedBytes &) = delete;
    ~OwnedBytes() {
        releaseBytes(array);
    }

    std::vector<char> bytes() const {
        return std::vector<char>(array.data, array.data + array.size);
    }
};
