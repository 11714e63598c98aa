// The sample texts of the conversion benchmarks: ASCII-heavy prose (one
// accented letter in about twenty characters) and mixed text (Latin and
// accented letters, CJK, symbols and emoji), cut to an exact UTF-8 size.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace corvane::bench {

enum class TextKind { AsciiHeavy, Mixed };

inline std::string sampleText(TextKind kind, std::size_t size) {
    static const char* const asciiHeavy[] = {"a", "b", "c", "e", "i", "o",       "t",
                                             " ", "s", "n", "r", "l", "d",       "u",
                                             ".", "m", "p", "h", "g", "\xC3\xA9"};
    static const char* const mixed[] = {"a",
                                        " ",
                                        "\xC3\xA9",
                                        "\xC3\x9F",
                                        "\xE2\x82\xAC",
                                        "\xE6\x96\x87",
                                        "\xE5\xAD\x97",
                                        "\xF0\x9F\x96\xA8"};
    std::mt19937 random(1);
    std::string text;
    while (text.size() < size) {
        const std::string piece = kind == TextKind::AsciiHeavy
                                      ? asciiHeavy[random() % std::size(asciiHeavy)]
                                      : mixed[random() % std::size(mixed)];
        if (text.size() + piece.size() > size) {
            text.append(size - text.size(), 'x');
        } else {
            text += piece;
        }
    }
    return text;
}

// range(0): the text kind (0 ASCII-heavy, 1 mixed); range(1): the size of its
// UTF-8 form in bytes; range(2): 1 strict (malformed input fails), 0 lenient.
inline void textArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"mixed", "bytes", "strict"});
    for (const int kind : {0, 1}) {
        for (const int size : {1 << 10, 1 << 20}) {
            for (const int strict : {1, 0}) {
                benchmark->Args({kind, size, strict});
            }
        }
    }
}

inline std::string textOf(const benchmark::State& state) {
    return sampleText(static_cast<TextKind>(state.range(0)),
                      static_cast<std::size_t>(state.range(1)));
}

inline bool isStrict(const benchmark::State& state) {
    return state.range(2) != 0;
}

inline void setBytes(benchmark::State& state, std::size_t utf8Bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8Bytes));
}

} // namespace corvane::bench
