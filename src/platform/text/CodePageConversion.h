// The pieces every code page of the stand-in shares: the outcome of one
// conversion and the two destinations a conversion writes to (a counter for the
// size query, a bounded buffer for the real call).
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::codepage {

enum class ConversionOutcome {
    Converted,
    InvalidInput,   // malformed input met while invalid characters must fail
    BufferTooSmall, // the output did not fit the caller's buffer
};

struct ConversionResult {
    ConversionOutcome outcome;
    std::int64_t count; // units written (or needed, for a size query)
};

// Counts the units a conversion produces; used for the size query.
template <class Unit>
class CountingSink {
public:
    bool put(Unit) noexcept {
        ++count_;
        return true;
    }
    // A run of ASCII characters, one unit each.
    template <class Source>
    bool putAsciiRun(const Source*, std::size_t size) noexcept {
        count_ += static_cast<std::int64_t>(size);
        return true;
    }
    std::int64_t count() const noexcept { return count_; }

private:
    std::int64_t count_ = 0;
};

// Writes within the caller's buffer; put() fails once the buffer is full and
// never writes past its end.
template <class Unit>
class BoundedSink {
public:
    BoundedSink(Unit* buffer, int capacity) noexcept
        : begin_(buffer), next_(buffer), limit_(buffer + capacity) {}
    bool put(Unit unit) noexcept {
        if (next_ == limit_) {
            return false;
        }
        *next_++ = unit;
        return true;
    }
    // A run of ASCII characters, one unit each; writes what fits when it does
    // not.
    template <class Source>
    bool putAsciiRun(const Source* characters, std::size_t size) noexcept {
        const auto room = static_cast<std::size_t>(limit_ - next_);
        const std::size_t fitting = size < room ? size : room;
        for (std::size_t i = 0; i < fitting; ++i) {
            next_[i] = static_cast<Unit>(characters[i]);
        }
        next_ += fitting;
        return fitting == size;
    }
    std::int64_t count() const noexcept { return next_ - begin_; }

private:
    Unit* begin_;
    Unit* next_;
    Unit* limit_;
};

} // namespace win::codepage
