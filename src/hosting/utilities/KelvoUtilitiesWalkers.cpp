// The list splitter and the counted-buffer readers of KelvoUtilities.
#include "hosting/utilities/KelvoUtilities.h"

#include "platform/text/WideCrt.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace KelvoUtilities {
namespace {

bool isBlank(win::WCHAR ch) {
    return win::iswspace(ch) != 0;
}

// Blanks are what iswspace accepts. The result still points into the caller's text. A piece of
// blanks alone is emptied by the first loop and comes back empty.
std::u16string_view trimmed(std::u16string_view piece) {
    while (!piece.empty() && isBlank(piece.back())) {
        piece.remove_suffix(1);
    }
    while (!piece.empty() && isBlank(piece.front())) {
        piece.remove_prefix(1);
    }
    return piece;
}

bool isDecimalDigit(win::WCHAR ch) {
    return ch >= u'0' && ch <= u'9';
}

} // namespace

// Cuts pieces off the back with rfind, so they arrive last first, and drops empty ones, also those
// emptied by trimming: "a,b,,c" split at ',' adds c, b, a, and textOrder turns that into a, b, c.
void parseCharacterSeparatedStrings(std::vector<CXString>& pieces, const CXString& text,
                                    win::WCHAR separator, bool textOrder, bool trim) {
    const CXString copy = text; // the working text stays valid whatever the caller does
    std::u16string_view rest(copy, static_cast<std::size_t>(copy.GetLength()));
    bool lastPass = false;
    while (!lastPass) {
        // A separator of 0 means no splitting: the whole text becomes the one piece.
        const std::size_t at = separator == 0 ? std::u16string_view::npos : rest.rfind(separator);
        std::u16string_view piece = rest;
        if (at == std::u16string_view::npos) {
            lastPass = true;
        } else {
            piece = rest.substr(at + 1);
            rest = rest.substr(0, at);
        }
        if (trim) {
            piece = trimmed(piece);
        }
        if (!piece.empty()) {
            pieces.emplace_back(piece.data(), static_cast<int>(piece.size()));
        }
    }
    if (textOrder) {
        // The reversal spans the whole vector, so elements present before the call move too.
        std::reverse(pieces.begin(), pieces.end());
    }
}

// A zero unit counts as a character like the rest; on false the three arguments keep their values.
bool WalkBufferToGetNextCharacter(const win::WCHAR*& position, int& charactersLeft,
                                  win::WCHAR& character) {
    if (charactersLeft < 1 || position == nullptr) {
        return false;
    }
    character = *position++;
    --charactersLeft;
    return true;
}

bool WalkBufferToParseWholeDecimalNumber(const win::WCHAR*& position, int& charactersLeft,
                                         NegativeNumAllowedEnum signPolicy, int& value) {
    if (charactersLeft < 1 || position == nullptr) {
        return false;
    }
    bool negative = false;
    // An accepted sign is consumed even when no digit follows: "+x" returns false with position on
    // the x and value untouched. A '-' that the policy forbids is not consumed.
    if (*position == u'+' || (*position == u'-' && signPolicy == NegativeNumAllowed)) {
        negative = *position == u'-';
        ++position;
        --charactersLeft;
    }
    // Unsigned arithmetic wraps as the 32-bit accumulation is meant to.
    std::uint32_t accumulated = 0;
    bool anyDigit = false;
    while (charactersLeft > 0 && isDecimalDigit(*position)) {
        accumulated = accumulated * 10u + static_cast<std::uint32_t>(*position - u'0');
        anyDigit = true;
        ++position;
        --charactersLeft;
    }
    if (!anyDigit) {
        return false;
    }
    // For "-12" the accumulator holds 12, 0u - 12 is 4294967284, and the cast gives -12.
    value = static_cast<int>(negative ? 0u - accumulated : accumulated);
    return true;
}

} // namespace KelvoUtilities
