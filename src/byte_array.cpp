// SPDX-License-Identifier: MIT

#include "byte_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

bool appendBytes(ByteArray &array, const void *bytes, std::size_t count) {
    const std::size_t end = array.size;
    if (!extendBytes(array, count))
        return false;
    // With a count of zero either pointer may be null, which memcpy does not allow.
    if (count > 0)
        std::memcpy(array.data + end, bytes, count);
    return true;
}

bool extendBytes(ByteArray &array, std::size_t count) {
    // Compared by subtraction, since size plus count could wrap around.
    if (count > array.capacity - array.size) {
        // Doubling keeps the number of moves logarithmic in the final size.
        const std::size_t most = std::numeric_limits<std::size_t>::max() / 2;
        if (count > most - array.size)
            return false;
        // An empty array asked for 100 bytes gets 65536; a full one of 65536 asked for one more
        // gets 131072.
        const std::size_t capacity =
            std::max({array.size + count, 2 * array.capacity, std::size_t{1} << 16});
        // Kept apart from array.data, because a failed realloc leaves the old block allocated and
        // still owned by the array.
        void *grown = std::realloc(array.data, capacity);
        if (!grown)
            return false;
        array.data = static_cast<char *>(grown);
        array.capacity = capacity;
    }
    array.size += count;
    return true;
}

void releaseBytes(ByteArray &array) {
    std::free(array.data);
    array = ByteArray();
}
