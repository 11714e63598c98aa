// CXString editing: case, trimming, insertion, deletion, replacement and
// filtering. Each member makes the block private before it changes a unit and
// leaves a shared block alone when there is nothing to change.
#include "text/CXString.h"

#include "platform/text/WideCrt.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace {

bool isSpace(win::WCHAR ch) noexcept {
    return win::iswspace(ch) != 0;
}

// Only the 52 unaccented Latin letters count; an "é" passes Filter only if its set names it.
bool isAsciiLetter(win::WCHAR ch) noexcept {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

bool isAsciiDigit(win::WCHAR ch) noexcept {
    return ch >= u'0' && ch <= u'9';
}

// Membership in a NUL-terminated set; NUL itself is never a member.
bool isInSet(win::WCHAR ch, const win::WCHAR* set) noexcept {
    // The test for 0 is needed because wcschr also finds the terminator of the set.
    return ch != 0 && win::wcschr(set, ch) != nullptr;
}

template <class Predicate>
int leadingRun(const win::WCHAR* text, int length, Predicate matches) {
    int run = 0;
    while (run < length && matches(text[run])) {
        ++run;
    }
    return run;
}

template <class Predicate>
int trailingRun(const win::WCHAR* text, int length, Predicate matches) {
    int run = 0;
    while (run < length && matches(text[length - 1 - run])) {
        ++run;
    }
    return run;
}

// Moves the units that do not match to the front; returns how many stayed.
template <class Predicate>
int compactRemoving(win::WCHAR* text, int length, Predicate matches) {
    // The kept units stay in order, but those behind the returned count are leftovers, so the
    // caller must set the new length and terminator.
    return static_cast<int>(std::remove_if(text, text + length, matches) - text);
}

// Source and target often overlap within one block, which memmove allows and memcpy would not.
void moveUnits(win::WCHAR* target, const win::WCHAR* source, int count) noexcept {
    if (count > 0) {
        std::memmove(target, source, static_cast<std::size_t>(count) * sizeof(win::WCHAR));
    }
}

// Lengths are computed in long long and narrowed here, so a result beyond the int range throws
// before any block is touched.
int checkedLength(long long length) {
    if (length > std::numeric_limits<int>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<int>(length);
}

} // namespace

void CXString::MakeUpper() {
    // This may replace the block, so m_pchData must be read after it. The CRT call then works up
    // to the first NUL and leaves units behind an embedded one as they are.
    CopyBeforeWrite();
    win::_wcsupr(m_pchData);
}

void CXString::MakeLower() {
    CopyBeforeWrite();
    win::_wcslwr(m_pchData);
}

void CXString::MakeReverse() {
    CopyBeforeWrite();
    win::_wcsrev(m_pchData);
}

void CXString::TrimLeft() {
    // The run is counted on the possibly shared block; cutLeading makes a private copy only if the
    // run is not empty.
    cutLeading(leadingRun(m_pchData, GetLength(), isSpace));
}

void CXString::TrimRight() {
    cutTrailing(trailingRun(m_pchData, GetLength(), isSpace));
}

void CXString::Trim() {
    TrimLeft();
    TrimRight();
}

void CXString::TrimLeft(win::WCHAR ch) {
    // NUL is not accepted as a trim character, so embedded NULs at either end stay.
    if (ch != 0) {
        cutLeading(leadingRun(m_pchData, GetLength(), [ch](win::WCHAR c) { return c == ch; }));
    }
}

void CXString::TrimRight(win::WCHAR ch) {
    if (ch != 0) {
        cutTrailing(trailingRun(m_pchData, GetLength(), [ch](win::WCHAR c) { return c == ch; }));
    }
}

void CXString::TrimLeft(const win::WCHAR* set) {
    if (set != nullptr && *set != 0) {
        cutLeading(
            leadingRun(m_pchData, GetLength(), [set](win::WCHAR c) { return isInSet(c, set); }));
    }
}

void CXString::TrimRight(const win::WCHAR* set) {
    if (set != nullptr && *set != 0) {
        cutTrailing(
            trailingRun(m_pchData, GetLength(), [set](win::WCHAR c) { return isInSet(c, set); }));
    }
}

int CXString::Delete(int index, int count) {
    const int length = GetLength();
    // A negative index becomes 0 without shortening count: index -2 with count 3 deletes the first
    // three units. Every path returns the length from before the deletion.
    index = std::max(index, 0);
    if (count < 1 || index >= length) {
        return length;
    }
    count = std::min(count, length - index);
    CopyBeforeWrite();
    // With "abcdef", index 1 and count 2, the three units "def" move to index 1 and the length
    // becomes 4.
    moveUnits(m_pchData + index, m_pchData + index + count, length - index - count);
    setLengthAndTerminate(length - count);
    return length;
}

int CXString::Insert(int index, win::WCHAR ch) {
    insertUnits(index, &ch, 1);
    return GetLength();
}

int CXString::Insert(int index, const win::WCHAR* text) {
    const int count = SafeStrlen(text);
    if (count > 0) {
        insertUnits(index, text, count);
    }
    return GetLength();
}

int CXString::Replace(win::WCHAR oldChar, win::WCHAR newChar) {
    if (oldChar == newChar) {
        return 0;
    }
    const int length = GetLength();
    // Counting first lets a text without a match keep its shared block. The range covers embedded
    // NULs but not the terminator.
    const int count = static_cast<int>(std::count(m_pchData, m_pchData + length, oldChar));
    if (count > 0) {
        CopyBeforeWrite();
        std::replace(m_pchData, m_pchData + length, oldChar, newChar);
    }
    return count;
}

int CXString::Replace(const win::WCHAR* oldText, const win::WCHAR* newText) {
    const int oldLength = SafeStrlen(oldText);
    if (oldLength == 0) {
        return 0;
    }
    // Texts that lie inside this block would move under the rewrite.
    const CXString oldCopy = liesInside(oldText) ? CXString(oldText) : CXString();
    const CXString newCopy = liesInside(newText) ? CXString(newText) : CXString();
    // An empty copy means that the text lies elsewhere or has no units; the original pointer
    // serves in both cases, since nothing is read from an empty replacement.
    const win::WCHAR* oldUnits = oldCopy.IsEmpty() ? oldText : oldCopy.m_pchData;
    const win::WCHAR* newUnits = newCopy.IsEmpty() ? newText : newCopy.m_pchData;
    const int newLength = SafeStrlen(newUnits);

    const int count = countOccurrences(oldUnits, oldLength);
    if (count == 0) {
        return 0;
    }
    // The final length is known before anything is written: "a-b-c" with "-" replaced by "--"
    // gives 5 + (2 - 1) * 2 = 7. The product is formed in long long so that it cannot overflow
    // int.
    const int finalLength =
        checkedLength(GetLength() + static_cast<long long>(newLength - oldLength) *
                                        static_cast<long long>(count));
    // Must come before the rewrite, which works in place and does not check for space.
    makeRoomPrivately(finalLength);
    rewriteOccurrences(oldUnits, oldLength, newUnits, newLength);
    return count;
}

int CXString::Remove(win::WCHAR ch) {
    return removeMatching([ch](win::WCHAR c) { return c == ch; });
}

int CXString::RemoveWhitespace() {
    return removeMatching(isSpace);
}

int CXString::Filter(const CXString& set) {
    const win::WCHAR* members = set.m_pchData;
    // Here the members of the set are removed, whereas the overload with the two flags keeps them.
    // The returned value is the new length, not the number removed.
    return keepUpToFirstNulOnly([members](win::WCHAR c) { return isInSet(c, members); });
}

int CXString::Filter(bool keepLetters, bool keepDigits, const CXString& set) {
    const win::WCHAR* members = set.m_pchData;
    return keepUpToFirstNulOnly([=](win::WCHAR c) {
        const bool kept = (keepLetters && isAsciiLetter(c)) || (keepDigits && isAsciiDigit(c)) ||
                          isInSet(c, members);
        return !kept;
    });
}

// The index must lie between 0 and GetLength() - 1, as it is used unchecked. The length does not
// change, even when ch is NUL.
void CXString::SetAt(int index, win::WCHAR ch) {
    CopyBeforeWrite();
    m_pchData[index] = ch;
}

void CXString::Empty() {
    if (IsEmpty()) {
        return;
    }
    // A negative reference count marks a locked buffer, whose address a caller may still hold.
    if (GetData()->nRefs.load(std::memory_order_relaxed) < 0) {
        setLengthAndTerminate(0); // a locked buffer stays in place
        return;
    }
    Release();
}

void CXString::cutLeading(int count) {
    // Returning before CopyBeforeWrite is what keeps an untrimmed text shared.
    if (count <= 0) {
        return;
    }
    const int length = GetLength();
    CopyBeforeWrite();
    moveUnits(m_pchData, m_pchData + count, length - count);
    setLengthAndTerminate(length - count);
}

void CXString::cutTrailing(int count) {
    if (count <= 0) {
        return;
    }
    CopyBeforeWrite();
    setLengthAndTerminate(GetLength() - count);
}

void CXString::insertUnits(int index, const win::WCHAR* text, int count) {
    const int length = GetLength();
    // An index past the end appends and a negative one inserts at the front.
    index = std::clamp(index, 0, length);
    const int newLength = checkedLength(static_cast<long long>(length) + count);
    CXStringData* data = GetData();
    // A shared or too small block is left untouched while the new one is built from head,
    // insertion and tail, so text may point into it and a failed allocation changes nothing. After
    // the swap, joined holds the old block and lets go of it at the end of the scope.
    if (data->ownersBeforeWrite() > 1 || newLength > data->nAllocLength) {
        CXString joined;
        joined.AllocBuffer(newLength);
        moveUnits(joined.m_pchData, m_pchData, index);
        moveUnits(joined.m_pchData + index, text, count);
        moveUnits(joined.m_pchData + index + count, m_pchData + index, length - index);
        swap(joined);
        return;
    }
    // In place, the tail move below would shift or overwrite an insertion that lies in this same
    // block, so it is copied first.
    const CXString kept = liesInside(text) ? CXString(text, count) : CXString();
    const win::WCHAR* units = kept.IsEmpty() ? text : kept.m_pchData;
    // The tail must move before the insertion is written over its old place. For "abcd", index 1
    // and two new units, "bcd" goes to index 3.
    moveUnits(m_pchData + index + count, m_pchData + index, length - index);
    moveUnits(m_pchData + index, units, count);
    setLengthAndTerminate(newLength);
}

bool CXString::liesInside(const win::WCHAR* text) const noexcept {
    // std::less_equal gives a defined order even for pointers into unrelated blocks, which the
    // plain operator does not. The upper bound is inclusive because the terminator slot belongs to
    // the block.
    const std::less_equal<const win::WCHAR*> notAfter;
    return text != nullptr && notAfter(m_pchData, text) &&
           notAfter(text, m_pchData + GetAllocLength());
}

int CXString::countOccurrences(const win::WCHAR* oldText, int oldLength) const noexcept {
    const int length = GetLength();
    int count = 0;
    int position = 0;
    // Each NUL-terminated segment is searched; text behind an embedded NUL too.
    while (position < length) {
        const win::WCHAR* found = win::wcsstr(m_pchData + position, oldText);
        if (found != nullptr) {
            ++count;
            // Skipping the whole match keeps matches from overlapping: "aaa" holds "aa" once.
            // rewriteOccurrences steps the same way, so its result fits the length computed from
            // this count.
            position = static_cast<int>(found - m_pchData) + oldLength;
        } else {
            // Steps over the NUL that ended the search; behind the last segment this passes length
            // and ends the loop.
            position += static_cast<int>(win::wcslen(m_pchData + position)) + 1;
        }
    }
    return count;
}

void CXString::makeRoomPrivately(int length) {
    CXStringData* data = GetData();
    if (data->ownersBeforeWrite() <= 1 && length <= data->nAllocLength) {
        return;
    }
    CXString moved;
    // When the text shrinks, the block must still hold the whole old text, because the rewrite
    // starts from it.
    moved.AllocBuffer(std::max(length, data->nDataLength));
    // The extra unit is the terminator, which wcsstr needs to stop.
    moveUnits(moved.m_pchData, m_pchData, data->nDataLength + 1);
    // The block may be larger than the current text, so the true length is recorded for
    // rewriteOccurrences to start from.
    moved.GetData()->nDataLength = data->nDataLength;
    swap(moved);
}

void CXString::rewriteOccurrences(const win::WCHAR* oldText, int oldLength,
                                  const win::WCHAR* newText, int newLength) {
    int length = GetLength();
    int position = 0;
    while (position < length) {
        const win::WCHAR* found = win::wcsstr(m_pchData + position, oldText);
        if (found == nullptr) {
            position += static_cast<int>(win::wcslen(m_pchData + position)) + 1;
            continue;
        }
        const int index = static_cast<int>(found - m_pchData);
        // The tail moves first so that a longer replacement cannot overwrite it. In "a-b-c" with
        // "-" becoming "--", the first match moves "b-c" from index 2 to 3 and the search resumes
        // at 3.
        moveUnits(m_pchData + index + newLength, m_pchData + index + oldLength,
                  length - index - oldLength);
        moveUnits(m_pchData + index, newText, newLength);
        length += newLength - oldLength;
        // The tail move leaves the terminator behind, and the next wcsstr would otherwise run into
        // stale units.
        m_pchData[length] = 0;
        position = index + newLength; // inserted text is never searched
    }
    setLengthAndTerminate(length);
}

template <class Predicate>
int CXString::removeMatching(Predicate matches) {
    const int length = GetLength();
    // The predicate runs over the text twice, here and in compactRemoving, so it must give the
    // same answer for the same unit.
    const int count = static_cast<int>(std::count_if(m_pchData, m_pchData + length, matches));
    if (count > 0) {
        CopyBeforeWrite();
        setLengthAndTerminate(compactRemoving(m_pchData, length, matches));
    }
    return count;
}

template <class Predicate>
int CXString::keepUpToFirstNulOnly(Predicate remove) {
    const int length = GetLength();
    // An embedded NUL alone counts as a change: removing "a" from "ab", NUL, "cd" leaves "b" and
    // returns 1.
    const int visible = static_cast<int>(std::find(m_pchData, m_pchData + length, 0) - m_pchData);
    const bool changes = visible < length || std::any_of(m_pchData, m_pchData + visible, remove);
    if (changes) {
        CopyBeforeWrite();
        setLengthAndTerminate(compactRemoving(m_pchData, visible, remove));
    }
    return GetLength();
}
