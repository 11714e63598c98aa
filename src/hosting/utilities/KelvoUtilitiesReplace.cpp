// The replace-and-append share of KelvoUtilities: one algorithm, written once
// over a destination that can grow by a block of bytes and hand out its start.
#include "hosting/utilities/KelvoUtilities.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace KelvoUtilities {
namespace {

constexpr std::size_t kLongestText = 2147483647;
constexpr std::size_t kUnterminated = static_cast<std::size_t>(-1);
// A CPString counts its bytes in 32 bits.
constexpr unsigned int kLargestCPString = 0xFFFFFFFFu;

// The length of a zero-terminated text of at most kLongestText bytes, or
// kUnterminated for a null text or one without a zero byte within the bound.
std::size_t measure(const char* text) {
    if (text == nullptr) {
        return kUnterminated;
    }
    const void* zero = std::memchr(text, 0, kLongestText + 1);
    return zero == nullptr ? kUnterminated
                           : static_cast<std::size_t>(static_cast<const char*>(zero) - text);
}

// The occurrences of find in the source, in order and not overlapping, at most
// maxReplacements of them unless that is 0.
std::vector<std::size_t> occurrences(const char* source, win::DWORD sourceLength, const char* find,
                                     std::size_t findLength, unsigned int maxReplacements) {
    std::vector<std::size_t> found;
    std::size_t from = 0;
    while (maxReplacements == 0 || found.size() < maxReplacements) {
        const char* hit = SafeStrStrA(source + from, find, sourceLength - from);
        if (hit == nullptr) {
            break;
        }
        found.push_back(static_cast<std::size_t>(hit - source));
        from = found.back() + findLength;
    }
    return found;
}

// Appends to destination's end, which grows by the final size once, through
// grow (returns where the new bytes start).
template <class Grow>
unsigned int replaceAndAppend(const char* source, win::DWORD sourceLength, const char* find,
                              const char* replacement, unsigned int maxReplacements, Grow grow) {
    if (source == nullptr && sourceLength != 0) {
        kelvoThrow<CPExceptionNullArgument>(
            KELVO_THROW_SITE("CPExceptionNullArgument",
                             "KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppend"),
            "The source is null but its length is %u bytes", sourceLength);
    }
    const std::size_t findLength = measure(find);
    const std::size_t replacementLength = measure(replacement);
    std::vector<std::size_t> found;
    if (findLength != kUnterminated && findLength != 0 && replacementLength != kUnterminated &&
        sourceLength != 0) {
        found = occurrences(source, sourceLength, find, findLength, maxReplacements);
    }
    if (found.empty()) {
        if (sourceLength != 0) {
            std::memcpy(grow(sourceLength), source, sourceLength);
        }
        return 0;
    }
    const std::size_t total =
        sourceLength - found.size() * findLength + found.size() * replacementLength;
    char* out = grow(total);
    std::size_t consumed = 0;
    for (const std::size_t at : found) {
        std::memcpy(out, source + consumed, at - consumed);
        out += at - consumed;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        consumed = at + findLength;
    }
    // Everything after the last occurrence, bytes behind a zero byte included.
    std::memcpy(out, source + consumed, sourceLength - consumed);
    return static_cast<unsigned int>(found.size());
}

} // namespace

unsigned int ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
    const char* source, win::DWORD sourceLength, const char* find, const char* replacement,
    ByteBuffer& destination, unsigned int maxReplacements) {
    return replaceAndAppend(source, sourceLength, find, replacement, maxReplacements,
                            [&destination](std::size_t count) {
                                const std::size_t start = destination.size();
                                destination.resize(start + count);
                                return reinterpret_cast<char*>(destination.data() + start);
                            });
}

unsigned int ReplaceOccurrencesOfAnsiStringAndAppendToCPString(
    const char* source, win::DWORD sourceLength, const char* find, const char* replacement,
    CPString& destination, unsigned int maxReplacements) {
    return replaceAndAppend(
        source, sourceLength, find, replacement, maxReplacements,
        [&destination](std::size_t count) {
            const std::size_t start = destination.sizeOfUtf8RawBytes().value();
            if (count > kLargestCPString - start) {
                kelvoThrow<CPExceptionOutOfRange>(
                    KELVO_THROW_SITE(
                        "CPExceptionOutOfRange",
                        "KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToCPString"),
                    "The text would grow past %u bytes", kLargestCPString);
            }
            destination.resizeUtf8RawBytes(
                SizeRawBytes32(static_cast<unsigned int>(start + count)));
            return destination.utf8RawBytesPointerForOverwriting() + start;
        });
}

} // namespace KelvoUtilities
