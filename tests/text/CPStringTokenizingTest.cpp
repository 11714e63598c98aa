/*
 * Checks how a text is cut into tokens at a delimiter or at runs of white space, comparing the
 * callback form with the forms that return copies or views. The callback's raw pointers are first
 * turned into index, offset and bytes, so that one comparison covers a token's order, place and
 * content. A delimiter splits even where nothing lies between two of them, so n delimiters give n
 * + 1 tokens, whereas white space is collapsed.
 */
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using corvane::testing::toHex;

struct Token {
    unsigned index;
    std::ptrdiff_t offset; // of the token's first byte in the text
    std::string bytes;
    bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "#" << token.index << "@" << token.offset << " '" << token.bytes << "'";
}

// Runs the callback form and passes its return value out through count, so that a test can compare
// the reported number with the tokens collected. The offset is the distance from the text's first
// byte, which requires the callback to receive pointers into the text itself and not into a copy.
template <class Delimiter>
std::vector<Token> callbackTokens(const CPString& text, Delimiter delimiter, unsigned& count) {
    std::vector<Token> tokens;
    count = text.tokenize(delimiter, [&](unsigned index, const char* token, SizeRawBytes32 length) {
        tokens.push_back({index, token - text.utf8RawBytes(), std::string(token, length.value())});
    });
    return tokens;
}

std::vector<std::string> asStrings(const std::vector<CPString>& tokens) {
    std::vector<std::string> strings;
    for (const CPString& token : tokens) {
        strings.push_back(token.utf8StdString());
    }
    return strings;
}

TEST(CPStringTokenize, AtACommaInEveryForm) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {""}},        {"abc", {"abc"}}, {"a,,b", {"a", "", "b"}},   {",a", {"", "a"}},
        {"a,", {"a", ""}}, {",", {"", ""}},  {"a,b,c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        const CPString text(c.text);
        unsigned count = 0;
        const std::vector<Token> tokens = callbackTokens(text, ',', count);
        EXPECT_EQ(count, c.tokens.size()) << c.text;
        // The expected offset is summed from the expected tokens: each adds its size and one byte
        // for the comma. For "a,,b" that gives 0, 2 and 3.
        std::ptrdiff_t offset = 0;
        // Bounded by both sizes, so that a wrong number of tokens is reported by the count check
        // and does not index past either vector.
        for (std::size_t i = 0; i < tokens.size() && i < c.tokens.size(); ++i) {
            EXPECT_EQ(tokens[i], (Token{static_cast<unsigned>(i), offset, c.tokens[i]})) << c.text;
            offset += static_cast<std::ptrdiff_t>(c.tokens[i].size()) + 1;
        }
        EXPECT_EQ(asStrings(text.tokenize(',')), c.tokens) << c.text;
        EXPECT_EQ(asStrings(text.tokenize(U',')), c.tokens) << c.text;
        std::vector<std::string> views;
        for (std::string_view view : text.tokenize_as_string_views(',')) {
            // A view must lie within the text's own bytes; an equal string stored elsewhere would
            // pass the comparison below but not this one.
            EXPECT_TRUE(view.data() >= text.utf8RawBytes() &&
                        view.data() + view.size() <=
                            text.utf8RawBytes() + text.sizeOfUtf8RawBytes().value())
                << c.text;
            views.emplace_back(view);
        }
        EXPECT_EQ(views, c.tokens) << c.text;
    }
}

TEST(CPStringTokenize, AtAThreeByteDelimiter) {
    // a € é € € b, split at the euro sign E2 82 AC.
    const CPString text("a\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC"
                        "b");
    const std::vector<std::string> expected = {"a", "\xC3\xA9", "", "b"};
    unsigned count = 0;
    const std::vector<Token> tokens = callbackTokens(text, U'\u20AC', count);
    EXPECT_EQ(count, 4u);
    // Stops the test here on a wrong size, because the next checks index up to 3.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], (Token{1, 4, "\xC3\xA9"}));
    // Offsets count bytes: a takes 0, the first euro sign 1 to 3, é 4 and 5, the next two signs 6
    // to 11, with the empty token at 9 between them, so b is at 12.
    EXPECT_EQ(tokens[3], (Token{3, 12, "b"}));
    const std::vector<CPString> copies = text.tokenize(U'\u20AC');
    EXPECT_EQ(asStrings(copies), expected);
    for (const CPString& token : copies) {
        EXPECT_NO_THROW(token.lengthInCodePoints()) << toHex(token.utf8StdString());
    }
}

TEST(CPStringTokenize, Failures) {
    const CPString text("a,b");
    EXPECT_THROW(text.tokenize(char32_t{0xD800}), utf8::CPExceptionInvalidCodePoint);
    // Must stay zero: the delimiter is rejected before a first token is handed out, even though
    // the text is not empty. 0x110000 is one past the last code point.
    unsigned calls = 0;
    EXPECT_THROW(
        text.tokenize(char32_t{0x110000}, [&](unsigned, const char*, SizeRawBytes32) { ++calls; }),
        utf8::CPExceptionInvalidCodePoint);
    EXPECT_EQ(calls, 0u);
    EXPECT_THROW(text.tokenize(',', CPString::TokenCallback()), std::bad_function_call);
}

// Leading, trailing and repeated white space yields no empty tokens, but a text with nothing else
// in it still gives one empty token, so the result has at least one element here.
TEST(CPStringTokenizeUsingWhiteSpace, RunsOfNonWhiteSpace) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {" \tone \t two\n", {"one", "two"}},
        {"one", {"one"}},
        {"a b\r\nc", {"a", "b", "c"}},
        {"   ", {""}},
        {"", {""}},
        {"\xC2\xA0x y", {"\xC2\xA0x", "y"}}, // no-break space is no white-space byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asStrings(CPString(c.text).tokenizeUsingWhiteSpace()), c.tokens) << c.text;
    }
}

} // namespace
