// CXString comparison, search, substrings, queries, tokenizing and wildcards.
#include "text/CXString.h"

#include "platform/text/WideCrt.h"

#include <algorithm>

namespace {

// found must point into the string that starts at base, because the index is a plain pointer
// difference.
int indexIn(const win::WCHAR* base, const win::WCHAR* found) noexcept {
    return found == nullptr ? -1 : static_cast<int>(found - base);
}

const win::WCHAR* orEmpty(const win::WCHAR* text) noexcept {
    return text == nullptr ? u"" : text;
}

bool isAsciiDigit(win::WCHAR ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

} // namespace

int CXString::Compare(const win::WCHAR* other) const noexcept {
    other = orEmpty(other);
    const win::WCHAR* mine = m_pchData;
    // Testing only other for its end is enough: if this string ends first, its NUL differs from
    // the character in other and stops the loop. "ab" against "abc" gives 0 - 99 = -99.
    while (*other != 0 && *mine == *other) {
        ++mine;
        ++other;
    }
    return static_cast<int>(*mine) - static_cast<int>(*other);
}

int CXString::CompareNoCase(const win::WCHAR* other) const noexcept {
    return win::_wcsicmp(m_pchData, orEmpty(other));
}

int CXString::Find(win::WCHAR ch) const noexcept {
    // Without this check a search for NUL in an empty string would match the terminator and answer
    // 0.
    if (IsEmpty()) {
        return -1;
    }
    return indexIn(m_pchData, win::wcschr(m_pchData, ch));
}

int CXString::Find(win::WCHAR ch, int start) const noexcept {
    start = std::max(start, 0);
    if (start >= GetLength()) {
        return -1;
    }
    return indexIn(m_pchData, win::wcschr(m_pchData + start, ch));
}

int CXString::ReverseFind(win::WCHAR ch) const noexcept {
    return indexIn(m_pchData, win::wcsrchr(m_pchData, ch));
}

int CXString::Find(const win::WCHAR* text) const noexcept {
    return indexIn(m_pchData, win::wcsstr(m_pchData, orEmpty(text)));
}

int CXString::Find(const win::WCHAR* text, int start) const noexcept {
    start = std::max(start, 0);
    // A start equal to the length is allowed, unlike in the character search, so an empty text can
    // still be found at the very end.
    if (start > GetLength()) {
        return -1;
    }
    return indexIn(m_pchData, win::wcsstr(m_pchData + start, orEmpty(text)));
}

CXString CXString::Mid(int first, int count) const {
    const int length = GetLength();
    first = std::max(first, 0);
    count = std::max(count, 0);
    // Testing first against the length keeps length - first from going negative. Mid(2, 10) on
    // "Hello" takes min(10, 3) = 3 characters, "llo".
    count = first > length ? 0 : std::min(count, length - first);
    if (first == 0 && count == length) {
        return *this;
    }
    CXString part;
    AllocCopy(part, count, first, 0);
    return part;
}

CXString CXString::Mid(int first) const {
    // A first past the end makes this count negative, which the two-argument form clamps to 0.
    return Mid(first, GetLength() - std::max(first, 0));
}

CXString CXString::Left(int count) const {
    count = std::max(count, 0);
    if (count >= GetLength()) {
        return *this;
    }
    CXString part;
    AllocCopy(part, count, 0, 0);
    return part;
}

CXString CXString::Right(int count) const {
    count = std::max(count, 0);
    if (count >= GetLength()) {
        return *this;
    }
    CXString part;
    AllocCopy(part, count, GetLength() - count, 0);
    return part;
}

CXString CXString::SpanIncluding(const win::WCHAR* set) const {
    // A null set spans nothing and gives an empty string; in SpanExcluding it stops nothing and
    // gives the whole string.
    return Left(static_cast<int>(win::wcsspn(m_pchData, orEmpty(set))));
}

CXString CXString::SpanExcluding(const win::WCHAR* set) const {
    return Left(static_cast<int>(win::wcscspn(m_pchData, orEmpty(set))));
}

int CXString::IsContainNumericCharsOnly() const noexcept {
    // all_of is true for an empty range, so the empty string needs its own answer.
    if (IsEmpty()) {
        return 0;
    }
    return std::all_of(m_pchData, m_pchData + GetLength(), isAsciiDigit) ? 1 : 0;
}

int CXString::IsBlank() const noexcept {
    // Only the space character counts as blank, so a tab gives 0; an empty string gives 1.
    for (const win::WCHAR* p = m_pchData; *p != 0; ++p) {
        if (*p != u' ') {
            return 0;
        }
    }
    return 1;
}

int CXString::GetAsInt() noexcept {
    return win::_wtoi(m_pchData);
}

std::uint64_t CXString::GetHashValue() const noexcept {
    std::uint64_t hash = 0;
    for (const win::WCHAR* p = m_pchData; *p != 0; ++p) {
        // Unsigned arithmetic wraps on overflow. "ab" hashes to 97 * 31 + 98 = 3105, and case
        // matters.
        hash = hash * 31 + *p;
    }
    return hash;
}

CXString CXString::GetUniqueCharacters() {
    CXString unique;
    for (int i = 0; i < GetLength(); ++i) {
        const win::WCHAR ch = m_pchData[i];
        // Fetched again on each pass because appending may move the buffer. Characters keep the
        // order of their first appearance: "banana" gives "ban".
        const win::WCHAR* seen = unique.m_pchData;
        if (std::find(seen, seen + unique.GetLength(), ch) == seen + unique.GetLength()) {
            unique += ch;
        }
    }
    return unique;
}

std::vector<CXString> CXString::Tokenize(win::WCHAR separator) const {
    std::vector<CXString> pieces;
    const win::WCHAR* pieceStart = m_pchData;
    for (const win::WCHAR* p = m_pchData;; ++p) {
        // The terminator closes a piece too, so n separators give n + 1 pieces, some possibly
        // empty: "a,,b" gives "a", "" and "b", and an empty string gives one empty piece.
        if (*p == separator || *p == 0) {
            pieces.emplace_back(pieceStart, static_cast<int>(p - pieceStart));
            if (*p == 0) {
                return pieces;
            }
            pieceStart = p + 1;
        }
    }
}

std::vector<CXString> CXString::TokenizeUsingWhitespace() const {
    CXString collapsed;
    bool pendingBlank = false;
    for (int i = 0; i < GetLength(); ++i) {
        const win::WCHAR ch = m_pchData[i];
        if (win::iswspace(ch) != 0) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing whitespace vanish: "  a \t b " becomes "a b". A string of
            // whitespace alone still yields one empty piece.
            pendingBlank = !collapsed.IsEmpty();
            continue;
        }
        if (pendingBlank) {
            collapsed += u' ';
            pendingBlank = false;
        }
        collapsed += ch;
    }
    return collapsed.Tokenize(u' ');
}

bool CXString::IsWildcardMatchNoCase(const CXString& pattern) const {
    return IsWildcardMatch(*this, pattern, true);
}

bool CXString::IsWildcardMatchWithCase(const CXString& pattern) const {
    return IsWildcardMatch(*this, pattern, false);
}

bool CXString::IsWildcardMatch(const CXString& text, const CXString& pattern, bool noCase) {
    CXString subject(text);
    CXString wildcard(pattern);
    if (noCase) {
        subject.MakeUpper();
        wildcard.MakeUpper();
    }
    // '*' is the only wildcard; a pattern without one must equal the whole text.
    if (wildcard.Find(u'*') < 0) {
        return subject.Compare(wildcard) == 0;
    }
    const std::vector<CXString> pieces = wildcard.Tokenize(u'*');
    const int subjectLength = SafeStrlen(subject);
    // A pattern that does not begin with '*' anchors its first piece at index 0.
    if (wildcard.GetAt(0) != u'*' && subject.Find(pieces.front()) != 0) {
        return false;
    }
    const CXString& last = pieces.back();
    const int lastLength = last.GetLength();
    // The last piece must end the text; it is empty when the pattern ends in '*', which leaves the
    // end free.
    if (lastLength > 0 &&
        (lastLength > subjectLength ||
         CXString(subject.m_pchData + subjectLength - lastLength).Compare(last) != 0)) {
        return false;
    }
    int position = 0;
    for (const CXString& piece : pieces) {
        if (piece.IsEmpty()) {
            continue;
        }
        // Taking the leftmost match leaves the most room for later pieces, and moving position
        // past it stops pieces from overlapping: "ab*b" does not match "ab".
        const int found = subject.Find(piece, position);
        if (found < 0) {
            return false;
        }
        position = found + piece.GetLength();
    }
    return true;
}
