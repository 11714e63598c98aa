// CPString: splitting into tokens at a delimiter or at white space. The
// callback and view tokenizers hand out pieces of this object's own bytes; the
// vector tokenizer copies each piece into a CPString.
#include "text/CPString.h"

#include "text/CPStringFamilies.h"
#include "text/CPStringNeedle.h"
#include "text/CPStringWhitespace.h"

#include <algorithm>
#include <string_view>

namespace {

// Calls onToken(index, token) for each piece between occurrences of
// delimiter (and the text's ends); returns the number of pieces, which is the
// number of occurrences plus one.
template <class OnToken>
unsigned int forEachToken(std::string_view text, std::string_view delimiter, OnToken&& onToken) {
    // For "a,b," split at ',' the pieces are "a", "b" and a last empty one, so the result is 3.
    // Two delimiters in a row give an empty piece between them.
    unsigned int index = 0;
    std::size_t start = 0;
    constexpr std::uint64_t kNone = CPStringFamilies::kNoPosition;
    for (std::uint64_t found = CPStringFamilies::findBytes(text, delimiter, 0); found != kNone;) {
        onToken(index++, text.substr(start, found - start));
        // Steps over the whole delimiter, however many bytes it has, so none of them leaks into
        // the next piece.
        start = found + delimiter.size();
        // A delimiter that ends the text leaves nothing to search; the call after the loop still
        // reports the empty piece behind it.
        if (start >= text.size()) {
            break;
        }
        found = CPStringFamilies::findBytes(text, delimiter, start);
    }
    // The last piece has no delimiter after it. A start equal to the size is valid for substr and
    // gives an empty view, while a larger one would throw, hence the min.
    onToken(index++, text.substr(std::min(start, text.size())));
    return index;
}

unsigned int tokenizeWithCallback(std::string_view text, std::string_view delimiter,
                                  const CPString::TokenCallback& onToken) {
    return forEachToken(text, delimiter, [&onToken](unsigned int index, std::string_view token) {
        // The pointer leads into the middle of the text with no zero byte after the token, so the
        // callback must go by the length it is given.
        onToken(index, token.data(), SizeRawBytes32(static_cast<unsigned int>(token.size())));
    });
}

std::vector<CPString> tokensOf(std::string_view text, std::string_view delimiter) {
    std::vector<CPString> tokens;
    forEachToken(text, delimiter, [&tokens](unsigned int, std::string_view token) {
        tokens.emplace_back(token.data(), token.size());
    });
    return tokens;
}

bool isWhitespace(char byte) noexcept {
    return CPStringWhitespace::isWhitespace(byte);
}

} // namespace

unsigned int CPString::tokenize(char delimiter, const TokenCallback& onToken) const {
    // The temporary CPStringNeedle lives until the end of this full expression, so the delimiter's
    // bytes stay valid for the whole split.
    return tokenizeWithCallback(CPStringFamilies::bytesOf(*this), CPStringNeedle(delimiter).bytes(),
                                onToken);
}

unsigned int CPString::tokenize(char32_t delimiter, const TokenCallback& onToken) const {
    return tokenizeWithCallback(CPStringFamilies::bytesOf(*this), CPStringNeedle(delimiter).bytes(),
                                onToken);
}

std::vector<CPString> CPString::tokenize(char delimiter) const {
    return tokensOf(CPStringFamilies::bytesOf(*this), CPStringNeedle(delimiter).bytes());
}

std::vector<CPString> CPString::tokenize(char32_t delimiter) const {
    return tokensOf(CPStringFamilies::bytesOf(*this), CPStringNeedle(delimiter).bytes());
}

// The views own nothing: changing or destroying this string leaves them dangling.
std::vector<std::string_view> CPString::tokenize_as_string_views(char delimiter) const {
    std::vector<std::string_view> tokens;
    forEachToken(CPStringFamilies::bytesOf(*this), CPStringNeedle(delimiter).bytes(),
                 [&tokens](unsigned int, std::string_view token) { tokens.push_back(token); });
    return tokens;
}

// Runs of white space count as one separator and give no empty tokens, unlike the delimiter forms:
// " a  b " gives "a" and "b".
std::vector<CPString> CPString::tokenizeUsingWhiteSpace() const {
    std::string_view rest = CPStringFamilies::bytesOf(*this);
    std::vector<CPString> tokens;
    for (;;) {
        const auto first = std::find_if_not(rest.begin(), rest.end(), isWhitespace);
        const auto last = std::find_if(first, rest.end(), isWhitespace);
        // Equal only when both are at the end, with no token left. Past this check first can be
        // dereferenced.
        if (first == last) {
            break;
        }
        tokens.emplace_back(&*first, static_cast<std::uint64_t>(last - first));
        rest = std::string_view(last, rest.end());
    }
    // Empty or all-blank text gives one empty token, so the result always has at least one
    // element.
    if (tokens.empty()) {
        tokens.emplace_back();
    }
    return tokens;
}
