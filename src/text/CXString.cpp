/*
 * Builds, shares, copies and frees the blocks behind the string, and does its assignment,
 * concatenation and raw-buffer access on them. The usual change first asks whether the block is
 * unshared and has room; if so it writes in place and ends in setLengthAndTerminate. Otherwise it
 * fills a fresh string and swaps it in, and the destructor of that temporary lets the old block
 * go. This order keeps source text inside the old block readable during the copy, and leaves the
 * string as it was when an allocation throws.
 */
#include "text/CXString.h"

#include "platform/text/WideCrt.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The one empty block every empty string points at. It is never freed and
// never written: the in-place paths skip it (it only ever holds length 0).
struct SharedEmptyBlock {
    // GetData finds the header by stepping back one CXStringData from the characters, so nothing
    // may come between these two members.
    CXStringData header;
    win::WCHAR characters[2];
};
// Constant initialization makes the block usable before dynamic initializers run, so a global
// CXString can point here. The count of -1 keeps copies from counting themselves as owners.
constinit SharedEmptyBlock gSharedEmptyBlock{{-1, 0, 0}, {0, 0}};

// Requests up to 512 units land in a few fixed classes; above that a block is
// exactly as large as asked.
int capacityClassFor(int length) noexcept {
    // A length of 21 gives 24 and 513 gives 513. The slack lets short appends stay in place.
    constexpr int kClasses[] = {6, 12, 16, 20, 24, 32, 64, 128, 256, 512};
    for (const int capacity : kClasses) {
        if (length <= capacity) {
            return capacity;
        }
    }
    return length;
}

// Sums of lengths beyond the 32-bit range cannot be allocated.
int checkedLengthSum(int first, int second) {
    const long long sum = static_cast<long long>(first) + second;
    if (sum > std::numeric_limits<int>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<int>(sum);
}

// memmove is needed because source and target overlap when a string is assigned part of itself. A
// count of 0 or less is skipped, so source may then be null.
void copyUnits(win::WCHAR* target, const win::WCHAR* source, int count) noexcept {
    if (count > 0) {
        std::memmove(target, source, static_cast<std::size_t>(count) * sizeof(win::WCHAR));
    }
}

// Index of the first NUL among text[0 .. limit - 1], else limit.
int lengthUpToFirstNul(const win::WCHAR* text, int limit) noexcept {
    int length = 0;
    while (length < limit && text[length] != 0) {
        ++length;
    }
    return length;
}

} // namespace

CXString::CXString() noexcept : m_pchData(gSharedEmptyBlock.characters) {}

CXString::CXString(const CXString& other) : m_pchData(gSharedEmptyBlock.characters) {
    CXStringData* data = other.GetData();
    // A positive count marks a block that can be shared. The increment can be relaxed because
    // other keeps the block alive meanwhile.
    if (data->nRefs.load(std::memory_order_relaxed) > 0) {
        data->nRefs.fetch_add(1, std::memory_order_relaxed);
        m_pchData = other.m_pchData;
        return;
    }
    // A locked buffer may hold text its length does not know about yet.
    const int length = lengthUpToFirstNul(other.m_pchData, data->nAllocLength);
    if (length > 0) {
        AllocBuffer(length);
        copyUnits(m_pchData, other.m_pchData, length);
    }
}

CXString::CXString(CXString&& other) noexcept : m_pchData(other.m_pchData) {
    // other must let go of the block, or both destructors would give up the one share that moved.
    other.Init();
}

CXString::CXString(win::WCHAR ch, int repeat) : m_pchData(gSharedEmptyBlock.characters) {
    if (repeat < 1) {
        return;
    }
    AllocBuffer(repeat);
    std::fill_n(m_pchData, repeat, ch);
}

CXString::CXString(const win::WCHAR* text, int count) : m_pchData(gSharedEmptyBlock.characters) {
    if (text == nullptr || count <= 0) {
        return;
    }
    AllocBuffer(count);
    copyUnits(m_pchData, text, count);
}

CXString::CXString(const win::WCHAR* text) : CXString(text, SafeStrlen(text)) {}

CXString::~CXString() {
    Release(GetData());
}

CXString& CXString::operator=(const CXString& other) {
    if (m_pchData == other.m_pchData) {
        return *this;
    }
    CXStringData* theirs = other.GetData();
    // A locked target is written in place while the text fits, so the pointer from LockBuffer
    // stays good. A locked or empty source has no count to join, so its units are copied.
    const bool thisIsLocked =
        !isSharedEmptyBlock() && GetData()->nRefs.load(std::memory_order_relaxed) < 0;
    if (thisIsLocked || theirs->nRefs.load(std::memory_order_relaxed) < 0) {
        AssignCopy(theirs->nDataLength, other.m_pchData);
        return *this;
    }
    theirs->nRefs.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pchData = other.m_pchData;
    return *this;
}

CXString& CXString::operator=(CXString&& other) noexcept {
    swap(other);
    return *this;
}

CXString& CXString::operator=(const win::WCHAR* text) {
    AssignCopy(SafeStrlen(text), text);
    return *this;
}

CXString& CXString::operator=(win::WCHAR ch) {
    AssignCopy(1, &ch);
    return *this;
}

void CXString::swap(CXString& other) noexcept {
    std::swap(m_pchData, other.m_pchData);
}

CXString& CXString::operator+=(const win::WCHAR* text) {
    ConcatInPlace(SafeStrlen(text), text);
    return *this;
}

CXString& CXString::operator+=(const CXString& other) {
    ConcatInPlace(other.GetLength(), other.m_pchData);
    return *this;
}

CXString& CXString::operator+=(win::WCHAR ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

CXString operator+(const CXString& left, const CXString& right) {
    CXString result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, right.GetLength(), right.m_pchData);
    return result;
}

CXString operator+(const CXString& left, const win::WCHAR* right) {
    CXString result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, CXString::SafeStrlen(right), right);
    return result;
}

CXString operator+(const win::WCHAR* left, const CXString& right) {
    CXString result;
    result.ConcatCopy(CXString::SafeStrlen(left), left, right.GetLength(), right.m_pchData);
    return result;
}

CXString operator+(const CXString& left, win::WCHAR right) {
    CXString result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, 1, &right);
    return result;
}

CXString operator+(win::WCHAR left, const CXString& right) {
    CXString result;
    result.ConcatCopy(1, &left, right.GetLength(), right.m_pchData);
    return result;
}

win::WCHAR* CXString::GetBuffer(int minLength) {
    CXStringData* data = GetData();
    if (data->ownersBeforeWrite() < 2 && minLength <= data->nAllocLength) {
        return m_pchData;
    }
    const int length = data->nDataLength;
    CXString fresh;
    fresh.AllocBuffer(std::max(minLength, length));
    // AllocBuffer recorded the requested size as the length, so the real one is put back: "ab"
    // with a request of 10 gets capacity 12 and keeps length 2. The fresh string is still on the
    // empty block when there is no text and no room was asked for.
    if (!fresh.isSharedEmptyBlock()) {
        copyUnits(fresh.m_pchData, m_pchData, length + 1);
        fresh.GetData()->nDataLength = length;
    }
    swap(fresh);
    return m_pchData;
}

void CXString::ReleaseBuffer(int newLength) {
    CopyBeforeWrite();
    // Read after CopyBeforeWrite, which may have moved the string to a block of another capacity.
    const int capacity = GetAllocLength();
    // A length beyond the capacity would put the terminator outside the block.
    const int length =
        newLength < 0 ? lengthUpToFirstNul(m_pchData, capacity) : std::min(newLength, capacity);
    setLengthAndTerminate(length);
}

win::WCHAR* CXString::GetBufferSetLength(int length) {
    GetBuffer(length);
    // A negative length becomes 0. Units between the old length and a larger new one are not
    // filled; the caller has to write them.
    setLengthAndTerminate(std::clamp(length, 0, GetAllocLength()));
    return m_pchData;
}

void CXString::FreeExtra() {
    CXStringData* data = GetData();
    if (data->nDataLength == data->nAllocLength) {
        return;
    }
    CXString fresh;
    // Length 10 in a block of 512 moves to one of 12: the capacity classes still apply, so some
    // slack can stay. Length 0 returns to the empty block.
    fresh.AllocBuffer(data->nDataLength);
    copyUnits(fresh.m_pchData, m_pchData, data->nDataLength);
    swap(fresh);
}

win::WCHAR* CXString::LockBuffer() {
    win::WCHAR* characters = GetBuffer(0);
    if (!isSharedEmptyBlock()) {
        GetData()->nRefs.store(-1, std::memory_order_relaxed);
    }
    return characters;
}

void CXString::UnlockBuffer() {
    // Only a locked block goes back to one owner; forcing the count of a shared
    // block to 1 would free it under its other owners.
    CXStringData* data = GetData();
    if (!isSharedEmptyBlock() && data->nRefs.load(std::memory_order_relaxed) < 0) {
        data->nRefs.store(1, std::memory_order_relaxed);
    }
}

// Use the reference before the string is copied or changed: a later copy shares the block and
// would see the write, and a change can free it.
win::WCHAR& CXString::operator[](int index) {
    CopyBeforeWrite();
    return m_pchData[index];
}

int CXString::SafeStrlen(const win::WCHAR* text) noexcept {
    if (text == nullptr) {
        return 0;
    }
    return static_cast<int>(
        std::min<std::size_t>(win::wcslen(text), std::numeric_limits<int>::max()));
}

int CXString::SafeStrlenA(const char* text) noexcept {
    if (text == nullptr) {
        return 0;
    }
    return static_cast<int>(
        std::min<std::size_t>(std::strlen(text), std::numeric_limits<int>::max()));
}

void CXString::AssignCopy(int count, const win::WCHAR* text) {
    count = std::max(count, 0);
    CXStringData* data = GetData();
    // A locked block (-1) passes as unshared. The empty block passes only for count 0, where both
    // steps below do nothing.
    if (data->ownersBeforeWrite() < 2 && count <= data->nAllocLength) {
        copyUnits(m_pchData, text, count); // text may lie inside this block
        setLengthAndTerminate(count);
        return;
    }
    // Copy before the old block goes: text may lie inside it.
    CXString fresh;
    fresh.AllocBuffer(count);
    copyUnits(fresh.m_pchData, text, count);
    swap(fresh);
}

// Drops the pointer without releasing anything; the block must already be released or have passed
// to another owner.
void CXString::Init() noexcept {
    m_pchData = gSharedEmptyBlock.characters;
}

// Ignores the block held before, so call it only on the empty block or after Release. Only the
// terminator is written; the caller fills the units before it.
void CXString::AllocBuffer(int length) {
    if (length <= 0) {
        Init();
        return;
    }
    const int capacity = capacityClassFor(length);
    // The extra unit holds the terminator: length 10 takes capacity 12, so 12 + 13 * 2 = 38 bytes.
    void* raw = ::operator new(sizeof(CXStringData) +
                               (static_cast<std::size_t>(capacity) + 1) * sizeof(win::WCHAR));
    auto* data = ::new (raw) CXStringData{{1}, length, capacity};
    data->data()[length] = 0;
    m_pchData = data->data();
}

void CXString::Release() noexcept {
    if (!isSharedEmptyBlock()) {
        Release(GetData());
        Init();
    }
}

void CXString::Release(CXStringData* data) noexcept {
    if (data == &gSharedEmptyBlock.header) {
        return;
    }
    // A last owner (1) or a locked block (-1) frees.
    if (data->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        FreeData(data);
    }
}

void CXString::FreeData(CXStringData* data) noexcept {
    data->~CXStringData();
    ::operator delete(static_cast<void*>(data));
}

void CXString::CopyBeforeWrite() {
    CXStringData* data = GetData();
    if (data->ownersBeforeWrite() <= 1) {
        return;
    }
    CXString fresh;
    fresh.AllocBuffer(data->nDataLength);
    copyUnits(fresh.m_pchData, m_pchData, data->nDataLength);
    swap(fresh);
}

// Gives room, not a copy: a replaced block takes its text with it and the new one already has its
// length set, whereas a block that is kept also keeps its old text and length.
void CXString::AllocBeforeWrite(int length) {
    CXStringData* data = GetData();
    if (data->ownersBeforeWrite() > 1 || length > data->nAllocLength) {
        Release();
        AllocBuffer(length);
    }
}

// The extraLength units after the copied ones count in the length but are not filled. dest may be
// this string, since the swap comes last.
void CXString::AllocCopy(CXString& dest, int copyLength, int copyIndex, int extraLength) const {
    CXString fresh;
    fresh.AllocBuffer(checkedLengthSum(copyLength, extraLength));
    copyUnits(fresh.m_pchData, m_pchData + copyIndex, copyLength);
    dest.swap(fresh);
}

void CXString::ConcatCopy(int count1, const win::WCHAR* text1, int count2,
                          const win::WCHAR* text2) {
    const int total = checkedLengthSum(count1, count2);
    // Two empty parts leave this string as it is rather than clear it; the callers here use a new,
    // empty string, so the result is empty.
    if (total == 0) {
        return;
    }
    CXString fresh;
    fresh.AllocBuffer(total);
    copyUnits(fresh.m_pchData, text1, count1);
    copyUnits(fresh.m_pchData + count1, text2, count2);
    swap(fresh);
}

void CXString::ConcatInPlace(int count, const win::WCHAR* text) {
    if (count <= 0) {
        return;
    }
    CXStringData* data = GetData();
    const int length = data->nDataLength;
    // The sum is taken in 64 bits so that it cannot wrap. With "abcd" in capacity 6, two more
    // units fit in place; three more make 7 and move the text to a block of 12.
    if (data->ownersBeforeWrite() < 2 &&
        static_cast<long long>(length) + count <= data->nAllocLength) {
        copyUnits(m_pchData + length, text, count);
        setLengthAndTerminate(length + count);
        return;
    }
    // The joined text is built while the old block (which text may lie in) lives.
    CXString joined;
    joined.ConcatCopy(length, m_pchData, count, text);
    swap(joined);
}

bool CXString::isSharedEmptyBlock() const noexcept {
    // The address is compared because a count of -1 also marks locked blocks.
    return m_pchData == gSharedEmptyBlock.characters;
}

// The block must be private and length at most its capacity; the spare unit behind the capacity
// takes the terminator of a full block.
void CXString::setLengthAndTerminate(int length) noexcept {
    if (isSharedEmptyBlock()) {
        return;
    }
    GetData()->nDataLength = length;
    m_pchData[length] = 0;
}
