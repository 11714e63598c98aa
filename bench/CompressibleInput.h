// The input of the compressed-buffer benchmarks: settings-like text with a
// share of noise (about one random byte in sixteen), which compresses about 4
// to 1, cut to an exact size. The same seed gives the same bytes in every run,
// so each benchmark's sides work on the same input.
#pragma once

#include "values/ByteBuffer.h"

#include <cstddef>
#include <iterator>
#include <random>
#include <string_view>

namespace corvane::bench {

inline ByteBuffer compressibleInput(std::size_t size) {
    static constexpr std::string_view words[] = {"printer ", "queue ",   "driver ", "setting ",
                                                 "tray ",    "duplex ",  "color ",  "A4 ",
                                                 "letter ",  "staple\n", "punch ",  "job "};
    std::mt19937 engine(42);
    ByteBuffer made;
    made.reserve(size);
    while (made.size() < size) {
        if (engine() % 16 == 0) {
            made.push_back(static_cast<unsigned char>(engine()));
        } else {
            const std::string_view word = words[engine() % std::size(words)];
            made.insert(made.end(), word.begin(), word.end());
        }
    }
    made.resize(size);
    return made;
}

} // namespace corvane::bench
