// The position flavours and set searches shared by CPString's search and
// editing members.
#include "text/CPStringFamilies.h"

#include "text/CPStringUtils.h"

#include <algorithm>

namespace {

bool isAsciiByte(char byte) noexcept {
    // char may be signed, and then a byte such as 0xC3 would be negative and pass as ASCII without
    // the cast.
    return static_cast<unsigned char>(byte) < 0x80;
}

// Gives one element per code point, so an index into the copy is a code-point index of the text.
std::u32string widened(std::string_view bytes) {
    return CPStringUtils::widenTo_u32string(bytes.data(), bytes.size());
}

} // namespace

std::uint64_t CPStringFamilies::ownBytePosition(const CPString& text,
                                                const CPString::iterator& position) {
    // The check precedes the conversion because an offset taken from another text's iterator would
    // mean nothing here.
    text.requireOwnIterator(position);
    return text.stdStringIndexFromCodePointIterator(position);
}

// Flavours.

std::uint64_t CPStringFamilies::codePointOffset(const CPString& text, SizeCodePoints32 start) {
    // The start is measured against the length of the whole text, so malformed
    // UTF-8 anywhere in it raises, also after the start.
    return text.stdStringIndexFromCodePointIndex(start, text.lengthInCodePoints());
}

std::uint64_t CPStringFamilies::CodePoints::forwardStart(const CPString& text,
                                                         SizeCodePoints32 start) {
    // Start 0 and npos are answered without counting code points, which spares a scan of the text.
    if (start.value() == 0) {
        return 0;
    }
    if (start == CPString::npos) {
        // At the size only an empty needle can still be found.
        return text.bytes_.size();
    }
    return codePointOffset(text, start);
}

std::optional<std::uint64_t> CPStringFamilies::CodePoints::backwardLimit(const CPString& text,
                                                                         SizeCodePoints32 start) {
    // Start 0 gives no limit, and backward then reports no match, even if the needle stands at the
    // very beginning.
    if (start.value() == 0) {
        return std::nullopt;
    }
    if (start == CPString::npos) {
        return kNoPosition;
    }
    // A match must begin at code point start or before it. Matches of UTF-8
    // needles begin on code-point boundaries, so the first byte of code point
    // start is the limit; an empty needle is then found there, not inside a
    // multi-byte character.
    const std::uint64_t limit = codePointOffset(text, start);
    // codePointOffset returns the size for a start at or past the length, and that becomes a
    // search of the whole text. For "aéb", start 2 gives limit 3, and start 7 gives kNoPosition.
    return limit < text.bytes_.size() ? limit : kNoPosition;
}

std::optional<std::uint64_t>
CPStringFamilies::RawBytes::backwardLimit(const CPString& text, SizeRawBytes32 start) noexcept {
    if (start.value() == 0) {
        return std::nullopt;
    }
    // Follows the same rules as the code-point flavour but compares byte counts directly, so
    // nothing is decoded and nothing can raise.
    if (start == CPString::nposRawBytes || start.value() >= text.bytes_.size()) {
        return kNoPosition;
    }
    return start.value();
}

// Sets.

CPStringFamilies::CodePointSet CPStringFamilies::CodePointSet::ofText(std::string_view set,
                                                                      bool matchMembers) {
    CodePointSet result;
    result.matchMembers_ = matchMembers;
    // An empty set counts as ASCII and leaves all bits clear: findFirstOf then matches nothing,
    // and findFirstNotOf matches the first byte it looks at.
    result.ascii_ = std::all_of(set.begin(), set.end(), isAsciiByte);
    if (result.ascii_) {
        for (char byte : set) {
            result.bytes_.set(static_cast<unsigned char>(byte));
        }
    } else {
        // One non-ASCII member moves the whole set here, ASCII members included, and bytes_ stays
        // clear. Callers must therefore ask isAscii() before choosing between firstByte and
        // firstCodePoint.
        result.codePoints_ = widened(set);
    }
    return result;
}

CPStringFamilies::CodePointSet CPStringFamilies::CodePointSet::ofCodePoint(char32_t member,
                                                                           bool matchMembers) {
    CodePointSet result;
    result.matchMembers_ = matchMembers;
    // Below 0x80 a code point and its UTF-8 byte have the same value, so it can serve directly as
    // the bit index.
    result.ascii_ = member < 0x80;
    if (result.ascii_) {
        result.bytes_.set(member);
    } else {
        result.codePoints_.push_back(member);
    }
    return result;
}

// Members are single bytes, not characters: 0xC3 in the set matches the first byte of é. ascii_
// keeps its default of true even for such bytes, so these sets belong with firstInByteSet, which
// does not ask for it.
CPStringFamilies::CodePointSet CPStringFamilies::CodePointSet::ofBytes(std::string_view set,
                                                                       bool matchMembers) {
    CodePointSet result;
    result.matchMembers_ = matchMembers;
    for (char byte : set) {
        result.bytes_.set(static_cast<unsigned char>(byte));
    }
    return result;
}

std::uint64_t CPStringFamilies::CodePointSet::firstByte(std::string_view text,
                                                        std::uint64_t start) const noexcept {
    // A start at or past the size, kNoPosition included, skips the loop and finds nothing.
    for (std::uint64_t i = start; i < text.size(); ++i) {
        if (matches(static_cast<unsigned char>(text[i]))) {
            return i;
        }
    }
    return kNoPosition;
}

std::uint64_t CPStringFamilies::CodePointSet::firstCodePoint(const std::u32string& text,
                                                             std::uint64_t start) const {
    for (std::uint64_t i = start; i < text.size(); ++i) {
        // The set is searched linearly for each code point, so the cost grows with text length
        // times set size. In "aéb" with members a and é, findFirstNotOf stops at index 2.
        const bool member = codePoints_.find(text[i]) != std::u32string::npos;
        if (member == matchMembers_) {
            return i;
        }
    }
    return kNoPosition;
}

SizeCodePoints32 CPStringFamilies::firstInSet(const CPString& text, const CodePointSet& set,
                                              SizeCodePoints32 start) {
    if (set.isAscii()) {
        if (text.isAsciiOnly()) {
            // Code points are bytes here: no position needs converting.
            const std::uint64_t found = set.firstByte(bytesOf(text), start.value());
            return found == kNoPosition ? CPString::npos
                                        : SizeCodePoints32(static_cast<unsigned int>(found));
        }
        // Searching bytes is enough for an ASCII set, because no byte of a multi-byte character is
        // below 0x80. findFirstOf thus skips such characters, and findFirstNotOf stops at their
        // first byte, so the hit lies on a character boundary. Looking for a in "éa" finds byte 2,
        // which result turns into index 1.
        return CodePoints::result(
            text, set.firstByte(bytesOf(text), CodePoints::forwardStart(text, start)));
    }
    // The whole text is widened, not just the part after the start, so that start and hit are
    // code-point indices and need no conversion.
    const std::u32string codePoints = widened(bytesOf(text));
    const std::uint64_t found = set.firstCodePoint(codePoints, start.value());
    return found == kNoPosition ? CPString::npos
                                : SizeCodePoints32(static_cast<unsigned int>(found));
}

SizeRawBytes32 CPStringFamilies::firstInSet(const CPString& text, const CodePointSet& set,
                                            SizeRawBytes32 start) {
    if (set.isAscii()) {
        return RawBytes::result(text,
                                set.firstByte(bytesOf(text), RawBytes::forwardStart(text, start)));
    }
    // The UTF-32 copy is indexed by code point, so the byte start must be converted first; npos
    // here means there is nothing to search.
    const SizeCodePoints32 startIndex = text.codePointIndexFromUtf8RawByteIndex(start);
    if (startIndex == CPString::npos) {
        return CPString::nposRawBytes;
    }
    const std::u32string codePoints = widened(bytesOf(text));
    const std::uint64_t found = set.firstCodePoint(codePoints, startIndex.value());
    if (found == kNoPosition) {
        return CPString::nposRawBytes;
    }
    // The copy's size is the text's length in code points and is passed along so that it need not
    // be counted again. In "éab", the first code point other than é has index 1, which becomes
    // byte 2.
    return text.utf8RawByteIndexFromCodePointIndex(
        SizeCodePoints32(static_cast<unsigned int>(found)),
        SizeCodePoints32(static_cast<unsigned int>(codePoints.size())));
}

// Compares bytes whatever isAscii() says and decodes nothing, so a hit may lie inside a multi-byte
// character.
SizeRawBytes32 CPStringFamilies::firstInByteSet(const CPString& text, const CodePointSet& set,
                                                SizeRawBytes32 start) noexcept {
    return RawBytes::result(text,
                            set.firstByte(bytesOf(text), RawBytes::forwardStart(text, start)));
}

CPString::iterator CPStringFamilies::firstInByteSet(const CPString& text, const CodePointSet& set,
                                                    const CPString::iterator& start) {
    // forwardStart raises for an iterator over another text before the search begins; without a
    // hit the result is the end iterator.
    return Iterators::result(text,
                             set.firstByte(bytesOf(text), Iterators::forwardStart(text, start)));
}

// Edit starts.

std::optional<std::uint64_t> CPStringFamilies::editStart(const CPString& text,
                                                         SizeCodePoints32 start) {
    // For an edit npos means no start at all, so replaceFrom leaves the text alone. This differs
    // from forwardStart, where npos is the end and an empty needle is still found.
    if (start == CPString::npos) {
        return std::nullopt;
    }
    if (text.areFirstNAsciiOnly(start)) {
        // Code points are bytes up to the start: no decoding needed. A start
        // past the end of an ASCII text stays past it, where nothing is found,
        // not even an empty search text.
        return start.value();
    }
    // Reached when a multi-byte character lies before the start: for "éa", start 1 becomes byte 2.
    return codePointOffset(text, start);
}

std::optional<std::uint64_t> CPStringFamilies::editStart(const CPString& text,
                                                         SizeRawBytes32 start) noexcept {
    // A start equal to the size is already too far, so even an empty search text replaces nothing
    // at the end.
    if (start == CPString::nposRawBytes || start.value() >= text.bytes_.size()) {
        return std::nullopt;
    }
    return start.value();
}
