// Walks arbitrary UTF-16 text with the KelvoUtilities readers and splits it
// with the list splitter: no crash and no over-read (the units lie on the heap
// with nothing behind them), the readers consume exactly what they report,
// numbers match a small reference, and the splitter's pieces match a plain
// forward split. Arbitrary bytes also go through SafeStrStrA and the
// replace-and-append, which must agree with a plain search.
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/text/WideCrt.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A failed check stops the process by a trap, which the fuzzer records as a crash with its input;
// unlike assert, it stays active when NDEBUG is defined.
void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Narrows the view without copying, so the result points into the caller's text. A piece of
// nothing but white space is used up by the first loop and comes back empty.
std::u16string_view trimmed(std::u16string_view piece) {
    while (!piece.empty() && win::iswspace(piece.back()) != 0) {
        piece.remove_suffix(1);
    }
    while (!piece.empty() && win::iswspace(piece.front()) != 0) {
        piece.remove_prefix(1);
    }
    return piece;
}

// The pieces in text order, by a forward split.
std::vector<std::u16string> forwardSplit(std::u16string_view text, char16_t separator, bool trim) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    // The text behind the last separator is a piece too, so the end is tested only after the piece
    // is stored. With a comma, "a,,b" gives "a" and "b": the empty middle is dropped.
    while (true) {
        const std::size_t at = text.find(separator, start);
        std::u16string_view piece = text.substr(
            start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start);
        // Trimming has to come before the empty test: a piece of blanks vanishes when trim is set
        // and is kept as it stands otherwise.
        piece = trim ? trimmed(piece) : piece;
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (at == std::u16string_view::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

void splitChecks(const std::vector<char16_t>& units, char16_t separator, bool textOrder,
                 bool trim) {
    const std::u16string_view text(units.data(), units.size());
    std::vector<CXString> pieces;
    KelvoUtilities::parseCharacterSeparatedStrings(
        pieces, CXString(units.data(), static_cast<int>(units.size())), separator, textOrder, trim);
    std::vector<std::u16string> expected = forwardSplit(text, separator, trim);
    // Without textOrder the splitter must deliver the last piece first, so the forward result is
    // turned round before comparing.
    if (!textOrder) {
        std::reverse(expected.begin(), expected.end());
    }
    // Equal counts are settled first, which keeps expected[i] in range below.
    check(pieces.size() == expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        check(std::u16string_view(pieces[i], static_cast<std::size_t>(pieces[i].GetLength())) ==
              expected[i]);
    }
}

// The reference reading of one number at the front of text.
bool referenceNumber(std::u16string_view text, bool negativeAllowed, int& value,
                     std::size_t& consumed) {
    std::size_t i = 0;
    bool negative = false;
    // A sign counts as consumed even when no digit follows: "+x" consumes 1 and fails. A minus
    // that is not allowed consumes nothing.
    if (!text.empty() && (text[0] == u'+' || (text[0] == u'-' && negativeAllowed))) {
        negative = text[0] == u'-';
        i = 1;
    }
    std::uint64_t accumulated = 0;
    const std::size_t firstDigit = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Keeps the value modulo 2^32, so a digit run of any length cannot overflow the 64-bit
        // accumulator: 4294967297 becomes 1.
        accumulated = (accumulated * 10 + (text[i] - u'0')) & 0xFFFFFFFFu;
        ++i;
    }
    consumed = i;
    if (i == firstDigit) {
        return false;
    }
    // Negation in two's complement: "-1" gives 0xFFFFFFFF, read as -1. For "-0" the difference is
    // 0x100000000, which the cast cuts to 0.
    const auto bits =
        static_cast<std::uint32_t>(negative ? (0x100000000u - accumulated) : accumulated);
    value = static_cast<int>(bits);
    return true;
}

// Alternates between reading a number and taking one character, so each round moves forward even
// where no number starts. The position and the count left must change together.
void walkChecks(const std::vector<char16_t>& units, KelvoUtilities::NegativeNumAllowedEnum policy) {
    const win::WCHAR* position = units.data();
    int left = static_cast<int>(units.size());
    while (left > 0) {
        // Taken before the call, because the reader moves both position and left.
        const std::u16string_view rest(position, static_cast<std::size_t>(left));
        int expectedValue = 0;
        std::size_t expectedConsumed = 0;
        const bool expectedParse = referenceNumber(
            rest, policy == KelvoUtilities::NegativeNumAllowed, expectedValue, expectedConsumed);
        const win::WCHAR* before = position;
        int value = 0;
        const bool parsed =
            KelvoUtilities::WalkBufferToParseWholeDecimalNumber(position, left, policy, value);
        check(parsed == expectedParse);
        check(static_cast<std::size_t>(position - before) == expectedConsumed);
        check(!parsed || value == expectedValue);
        check(left == static_cast<int>(rest.size() - expectedConsumed));
        win::WCHAR character = 0;
        // A number may reach the end of the text, leaving no character to take.
        if (left > 0) {
            check(KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
            check(character == rest[expectedConsumed]);
        }
    }
    // With nothing left the reader must refuse and leave the position at the end; empty input
    // comes straight here.
    win::WCHAR character = 0;
    check(!KelvoUtilities::WalkBufferToGetNextCharacter(position, left, character));
    check(position == units.data() + units.size());
}

// SafeStrStrA against std::string_view::find within the text before the first
// zero byte, and the replace-and-append against a plain rebuild.
void byteChecks(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    // One to three bytes of search text, so byte 0 equal to 5 gives 1 + 5 % 3 = 3.
    const std::size_t findLength = 1 + data[0] % 3;
    if (size < 1 + findLength) {
        return;
    }
    std::string find(reinterpret_cast<const char*>(data + 1), findLength);
    // The search text is passed as a C string, which an inner zero byte would cut short.
    if (find.find('\0') != std::string::npos) {
        return;
    }
    const std::vector<char> source(data + 1 + findLength, data + size);
    const std::string_view visible(source.data(),
                                   std::find(source.begin(), source.end(), '\0') - source.begin());
    const char* hit = KelvoUtilities::SafeStrStrA(source.data(), find.c_str(), source.size());
    const std::size_t expected = visible.find(find);
    check(expected == std::string_view::npos ? hit == nullptr : hit == source.data() + expected);

    ByteBuffer appended;
    const unsigned int count = KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
        source.data(), static_cast<win::DWORD>(source.size()), find.c_str(), "<>", appended, 0);
    std::string rebuilt;
    unsigned int rebuiltCount = 0;
    std::size_t from = 0;
    // The search resumes behind each match, so matches never overlap: "aa" in "aaa" gives "<>a"
    // and a count of 1.
    for (std::size_t at = visible.find(find); at != std::string_view::npos;
         at = visible.find(find, from)) {
        rebuilt.append(source.data() + from, at - from).append("<>");
        from = at + find.size();
        ++rebuiltCount;
    }
    // The tail comes from source, not visible: the first zero byte and all behind it must be
    // appended unreplaced.
    rebuilt.append(source.data() + from, source.size() - from);
    check(count == rebuiltCount);
    check(std::string(appended.begin(), appended.end()) == rebuilt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byteChecks(data, size);
    if (size < 3) {
        return 0;
    }
    // The first byte picks the separator and the flags; the rest are the units.
    const std::uint8_t control = data[0];
    static constexpr char16_t kSeparators[] = {u'|', u',', u' ',  u'\t',
                                               u'-', u'0', u'\0', u'\u3000'};
    // The low three bits pick the separator, the next three the order, the trimming and the sign
    // policy. Control 42 means a space, text order, no trimming and negative numbers allowed.
    const char16_t separator = kSeparators[control & 7];
    // An odd byte at the end is dropped: sizes 3 and 4 both give one unit.
    std::vector<char16_t> units((size - 1) / 2);
    std::memcpy(units.data(), data + 1, units.size() * sizeof(char16_t));

    // A zero separator must leave the text as one piece, even with zero units inside, where
    // forwardSplit would cut; hence the separate check.
    if (separator != u'\0') {
        splitChecks(units, separator, (control & 8) != 0, (control & 16) != 0);
    } else {
        std::vector<CXString> pieces;
        KelvoUtilities::parseCharacterSeparatedStrings(
            pieces, CXString(units.data(), static_cast<int>(units.size())), separator, true, false);
        check(pieces.size() == (units.empty() ? 0u : 1u));
    }
    walkChecks(units, (control & 32) != 0 ? KelvoUtilities::NegativeNumAllowed
                                          : KelvoUtilities::NegativeNumNotAllowed);
    return 0;
}
