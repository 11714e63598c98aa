// CPString: prefix, suffix and containment tests, and the forward and backward
// searches in their three position flavours. Every member of a search family
// is one call of the shared search with its needle's bytes and its flavour.
#include "text/CPString.h"

#include "text/CPStringFamilies.h"
#include "text/CPStringNeedle.h"
#include "text/utf8/Checked.h"

// Prefix, suffix and containment.

bool CPString::startsWith(char byte) const noexcept {
    // The empty text is ruled out first because front() needs at least one byte.
    return !bytes_.empty() && bytes_.front() == byte;
}

bool CPString::startsWith(char32_t codePoint) const {
    if (bytes_.empty()) {
        return false;
    }
    const char* position = bytes_.data();
    // Decodes and validates the first code point, so malformed opening bytes raise. The argument
    // itself is not encoded; a value that is no code point simply fails to match.
    return utf8::next(position, position + bytes_.size()) == codePoint;
}

bool CPString::startsWith(const char* prefix) const noexcept {
    // The needle is a temporary that lives until the comparison is done, so its bytes stay
    // readable. An empty prefix matches every text.
    return CPStringFamilies::bytesOf(*this).starts_with(CPStringNeedle(prefix).bytes());
}

bool CPString::startsWith(const CPString& prefix) const noexcept {
    return CPStringFamilies::bytesOf(*this).starts_with(CPStringFamilies::bytesOf(prefix));
}

bool CPString::endsWith(char byte) const noexcept {
    return !bytes_.empty() && bytes_.back() == byte;
}

bool CPString::endsWith(char32_t codePoint) const {
    if (bytes_.empty()) {
        return false;
    }
    const char* position = endBytes();
    // Steps back from the end to the start of the last code point, with the first byte as the
    // lower bound. The cast gives both arguments the same type, const char*.
    return utf8::prior(position, static_cast<const char*>(beginBytes())) == codePoint;
}

bool CPString::contains(char byte) const noexcept {
    return bytes_.find(byte) != std::string::npos;
}

bool CPString::contains(char32_t codePoint) const {
    // Below 0x80 a code point is a single byte that cannot occur inside a multi-byte sequence, so
    // a byte search is exact. Larger ones are compared as whole encodings, which in well-formed
    // UTF-8 match only at a code-point boundary.
    if (codePoint < 0x80) {
        return contains(static_cast<char>(codePoint));
    }
    // The empty text answers before the code point is encoded (and validated).
    return !bytes_.empty() && CPStringFamilies::bytesOf(*this).find(
                                  CPStringNeedle(codePoint).bytes()) != std::string_view::npos;
}

bool CPString::contains(const char* text) const noexcept {
    return CPStringFamilies::findBytes(CPStringFamilies::bytesOf(*this),
                                       CPStringNeedle(text).bytes(),
                                       0) != CPStringFamilies::kNoPosition;
}

bool CPString::contains(const CPString& text) const noexcept {
    return CPStringFamilies::findBytes(CPStringFamilies::bytesOf(*this),
                                       CPStringFamilies::bytesOf(text),
                                       0) != CPStringFamilies::kNoPosition;
}

// The search families: for each needle kind, a member without a start (the
// flavour's whole text) and one with a start.

#define CPSTRING_SEARCH_WITH_NEEDLE(Result, name, Needle, Flavour, search, wholeText)              \
    Result CPString::name(Needle needle) const {                                                   \
        return name(needle, CPStringFamilies::Flavour::wholeText(*this));                          \
    }                                                                                              \
    Result CPString::name(Needle needle, CPStringFamilies::Flavour::Start start) const {           \
        return CPStringFamilies::search<CPStringFamilies::Flavour>(                                \
            *this, CPStringNeedle(needle).bytes(), start);                                         \
    }

// search and wholeText are macro parameters, so CPStringFamilies::search in the expansion becomes
// forward or backward. One use defines eight members: four needle kinds, each with and without a
// start.
#define CPSTRING_SEARCH_FAMILY(Result, name, Flavour, search, wholeText)                           \
    CPSTRING_SEARCH_WITH_NEEDLE(Result, name, const char*, Flavour, search, wholeText)             \
    CPSTRING_SEARCH_WITH_NEEDLE(Result, name, const CPString&, Flavour, search, wholeText)         \
    CPSTRING_SEARCH_WITH_NEEDLE(Result, name, char32_t, Flavour, search, wholeText)                \
    CPSTRING_SEARCH_WITH_NEEDLE(Result, name, char, Flavour, search, wholeText)

// The flavour fixes the type of the start and goes with the result type given beside it.
// find("ab") takes its start from CodePoints::wholeTextForward and calls the overload with a
// start, which calls forward<CodePoints> with the needle's bytes. The direction and the whole-text
// function are separate arguments, so they have to be changed together.
CPSTRING_SEARCH_FAMILY(SizeCodePoints32, find, CodePoints, forward, wholeTextForward)
CPSTRING_SEARCH_FAMILY(CPString::iterator, findIterator, Iterators, forward, wholeTextForward)
CPSTRING_SEARCH_FAMILY(SizeRawBytes32, findUtf8RawBytes, RawBytes, forward, wholeTextForward)
CPSTRING_SEARCH_FAMILY(SizeCodePoints32, reverseFind, CodePoints, backward, wholeTextBackward)
CPSTRING_SEARCH_FAMILY(CPString::iterator, reverseFindIterator, Iterators, backward,
                       wholeTextBackward)
CPSTRING_SEARCH_FAMILY(SizeRawBytes32, reverseFindUtf8RawBytes, RawBytes, backward,
                       wholeTextBackward)

#undef CPSTRING_SEARCH_FAMILY
#undef CPSTRING_SEARCH_WITH_NEEDLE
