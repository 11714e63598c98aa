// CPString: the set searches findFirstOf and findFirstNotOf, by code point and
// by byte (...UsingAsciiCharacterSet), in their three position flavours. Each
// member builds its set once and hands it to the shared search of its flavour.
#include "text/CPString.h"

#include "text/CPStringFamilies.h"
#include "text/CPStringNeedle.h"

namespace {

using Set = CPStringFamilies::CodePointSet;

// The matching flag stored with the set: true for the findFirstOf searches, false for the
// findFirstNotOf ones, so that both can share the same search functions.
constexpr bool kMembers = true;
constexpr bool kNonMembers = false;

// Serves const char* and CPString sets. A char32_t argument picks the plain overload below, since
// a non-template wins over an equally good template.
template <class SetText>
Set codePointSet(const SetText& set, bool matchMembers) {
    return Set::ofText(CPStringNeedle(set).bytes(), matchMembers);
}

Set codePointSet(char32_t member, bool matchMembers) {
    return Set::ofCodePoint(member, matchMembers);
}

// The set is taken byte by byte: an é in the set text arrives as 0xC3 and 0xA9, not as one member,
// so only ASCII sets behave as sets of characters.
template <class SetText>
Set byteSet(const SetText& set, bool matchMembers) {
    return Set::ofBytes(CPStringNeedle(set).bytes(), matchMembers);
}

} // namespace

// For each set kind, a member without a start (the flavour's whole text) and
// one with a start.
#define CPSTRING_SET_SEARCH(Result, name, SetKind, Flavour, makeSet, matching, search)             \
    Result CPString::name(SetKind set) const {                                                     \
        return name(set, CPStringFamilies::Flavour::wholeTextForward(*this));                      \
    }                                                                                              \
    Result CPString::name(SetKind set, CPStringFamilies::Flavour::Start start) const {             \
        return CPStringFamilies::search(*this, makeSet(set, matching), start);                     \
    }

// makeSet, matching and search are macro parameters, replaced by the names given at each use. One
// use defines four members: two set types, each with and without a start.
#define CPSTRING_TEXT_SET_SEARCH(Result, name, Flavour, makeSet, matching, search)                 \
    CPSTRING_SET_SEARCH(Result, name, const char*, Flavour, makeSet, matching, search)             \
    CPSTRING_SET_SEARCH(Result, name, const CPString&, Flavour, makeSet, matching, search)

// findFirstOf("xy") takes its start from CodePoints::wholeTextForward, builds codePointSet(set,
// kMembers) and calls firstInSet. That call names no flavour, so the type of start alone selects
// it. codePointSet must stay paired with firstInSet, and byteSet with firstInByteSet: both
// builders return the same type, so the compiler would not notice a mix-up. A single code point as
// the set is offered only by the findFirstNotOf searches.
CPSTRING_TEXT_SET_SEARCH(SizeCodePoints32, findFirstOf, CodePoints, codePointSet, kMembers,
                         firstInSet)
CPSTRING_TEXT_SET_SEARCH(CPString::iterator, findFirstOfIterator, Iterators, codePointSet, kMembers,
                         firstInSet)
CPSTRING_TEXT_SET_SEARCH(SizeRawBytes32, findFirstOfUtf8RawBytes, RawBytes, codePointSet, kMembers,
                         firstInSet)
CPSTRING_SET_SEARCH(CPString::iterator, findFirstOfIteratorUsingAsciiCharacterSet, const CPString&,
                    Iterators, byteSet, kMembers, firstInByteSet)
CPSTRING_TEXT_SET_SEARCH(SizeRawBytes32, findFirstOfUtf8RawBytesUsingAsciiCharacterSet, RawBytes,
                         byteSet, kMembers, firstInByteSet)

CPSTRING_TEXT_SET_SEARCH(SizeCodePoints32, findFirstNotOf, CodePoints, codePointSet, kNonMembers,
                         firstInSet)
CPSTRING_SET_SEARCH(SizeCodePoints32, findFirstNotOf, char32_t, CodePoints, codePointSet,
                    kNonMembers, firstInSet)
CPSTRING_TEXT_SET_SEARCH(CPString::iterator, findFirstNotOfIterator, Iterators, codePointSet,
                         kNonMembers, firstInSet)
CPSTRING_SET_SEARCH(CPString::iterator, findFirstNotOfIterator, char32_t, Iterators, codePointSet,
                    kNonMembers, firstInSet)
CPSTRING_TEXT_SET_SEARCH(SizeRawBytes32, findFirstNotOfUtf8RawBytes, RawBytes, codePointSet,
                         kNonMembers, firstInSet)
CPSTRING_SET_SEARCH(SizeRawBytes32, findFirstNotOfUtf8RawBytes, char32_t, RawBytes, codePointSet,
                    kNonMembers, firstInSet)
CPSTRING_SET_SEARCH(CPString::iterator, findFirstNotOfIteratorUsingAsciiCharacterSet,
                    const CPString&, Iterators, byteSet, kNonMembers, firstInByteSet)
CPSTRING_TEXT_SET_SEARCH(SizeRawBytes32, findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet, RawBytes,
                         byteSet, kNonMembers, firstInByteSet)

#undef CPSTRING_TEXT_SET_SEARCH
#undef CPSTRING_SET_SEARCH
