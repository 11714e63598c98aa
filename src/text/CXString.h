// CXString: the library's reference-counted UTF-16 string, the form in which
// text crosses the Windows-facing interfaces. The object is one pointer to the
// characters of a heap block headed by a CXStringData; copies share the block
// through an atomic count and a write makes the block private first. Every
// empty string points at one shared, never-freed empty block.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

class ByteBuffer;

// The block header; the characters (allocated length + 1 units, NUL at index
// length) follow it immediately.
//
//   offset  size  field
//   0       4     reference count (-1: never shared: the empty block or a locked buffer)
//   4       4     length in UTF-16 units, terminator not counted
//   8       4     allocated length in units, terminator slot not counted
//   12      ...   the characters
struct CXStringData {
    std::atomic<std::int32_t> nRefs;
    std::int32_t nDataLength;
    std::int32_t nAllocLength;

    // The count as an owner about to write in place reads it. The acquire pairs
    // with the release of a former co-owner's decrement, so every read that
    // owner made of the characters happens before this owner's writes.
    std::int32_t ownersBeforeWrite() const noexcept {
        return nRefs.load(std::memory_order_acquire);
    }

    win::WCHAR* data() noexcept { return reinterpret_cast<win::WCHAR*>(this + 1); }
    const win::WCHAR* data() const noexcept {
        return reinterpret_cast<const win::WCHAR*>(this + 1);
    }
};
static_assert(sizeof(CXStringData) == 12, "the block header is three 32-bit fields");

class KELVO_API CXString {
public:
    CXString() noexcept;
    CXString(const CXString& other);
    CXString(CXString&& other) noexcept;
    // repeat copies of ch; empty when repeat < 1.
    CXString(win::WCHAR ch, int repeat);
    // Exactly count units, embedded NULs included.
    CXString(const win::WCHAR* text, int count);
    // The text up to its NUL; null gives the empty string.
    CXString(const win::WCHAR* text);
    // UTF-8 text up to its NUL; invalid sequences become U+FFFD.
    CXString(const char* utf8);
    // Exactly count bytes of UTF-8.
    CXString(const char* utf8, int count);
    ~CXString();

    CXString& operator=(const CXString& other);
    CXString& operator=(CXString&& other) noexcept;
    CXString& operator=(const win::WCHAR* text);
    CXString& operator=(win::WCHAR ch);
    CXString& operator=(const char* utf8);
    void swap(CXString& other) noexcept;

    CXString& operator+=(const win::WCHAR* text);
    CXString& operator+=(const CXString& other);
    CXString& operator+=(win::WCHAR ch);

    friend KELVO_API CXString operator+(const CXString& left, const CXString& right);
    friend KELVO_API CXString operator+(const CXString& left, const win::WCHAR* right);
    friend KELVO_API CXString operator+(const win::WCHAR* left, const CXString& right);
    friend KELVO_API CXString operator+(const CXString& left, win::WCHAR right);
    friend KELVO_API CXString operator+(win::WCHAR left, const CXString& right);

    // Raw-buffer access. GetBuffer returns a private buffer with room for at
    // least minLength units; ReleaseBuffer fixes the length afterwards (-1: up
    // to the first NUL, looked for within the capacity).
    win::WCHAR* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    win::WCHAR* GetBufferSetLength(int length);
    void FreeExtra();
    // A locked buffer is never shared: copies of it copy the text.
    win::WCHAR* LockBuffer();
    void UnlockBuffer();

    int GetLength() const noexcept { return GetData()->nDataLength; }
    int GetAllocLength() const noexcept { return GetData()->nAllocLength; }
    bool IsEmpty() const noexcept { return GetData()->nDataLength == 0; }
    // No range checks: the index lies in 0 .. length - 1.
    win::WCHAR GetAt(int index) const noexcept { return m_pchData[index]; }
    win::WCHAR operator[](int index) const noexcept { return m_pchData[index]; }
    // A writable reference: the block is made private first, so a write
    // through it never reaches the strings that shared the block.
    win::WCHAR& operator[](int index);
    operator const win::WCHAR*() const noexcept { return m_pchData; }
    // Texts compare through Compare and CompareNoCase only. Without these
    // deletions the conversion above would let == and < compare the two
    // pointers, silently answering that two equal texts differ.
    friend bool operator==(const CXString&, const CXString&) = delete;
    friend bool operator==(const CXString&, const win::WCHAR*) = delete;
    friend bool operator!=(const CXString&, const CXString&) = delete;
    friend bool operator!=(const CXString&, const win::WCHAR*) = delete;
    friend bool operator<(const CXString&, const CXString&) = delete;
    friend bool operator<(const CXString&, const win::WCHAR*) = delete;
    friend bool operator<(const win::WCHAR*, const CXString&) = delete;
    friend bool operator>(const CXString&, const CXString&) = delete;
    friend bool operator>(const CXString&, const win::WCHAR*) = delete;
    friend bool operator>(const win::WCHAR*, const CXString&) = delete;
    friend bool operator<=(const CXString&, const CXString&) = delete;
    friend bool operator<=(const CXString&, const win::WCHAR*) = delete;
    friend bool operator<=(const win::WCHAR*, const CXString&) = delete;
    friend bool operator>=(const CXString&, const CXString&) = delete;
    friend bool operator>=(const CXString&, const win::WCHAR*) = delete;
    friend bool operator>=(const win::WCHAR*, const CXString&) = delete;
    CXStringData* GetData() const noexcept {
        return reinterpret_cast<CXStringData*>(m_pchData) - 1;
    }

    static int SafeStrlen(const win::WCHAR* text) noexcept;
    static int SafeStrlenA(const char* text) noexcept;

    // length + 1 units (terminator included) in the ANSI code page, '?' for
    // characters it lacks. Returns the bytes written, terminator included;
    // with a null buffer and size 0 the bytes needed; 0 when they do not fit.
    int GetAsAnsiCharacterEncoding_LossyForUnicode(char* buffer, std::size_t size) const;
    std::vector<char> GetAsAnsiCharacterEncoding_LossyForUnicode() const;
    // length + 1 units as UTF-8, the terminating 0 byte included.
    std::vector<char> GetAsUtf8() const;
    ByteBuffer GetAsUtf8ByteBuffer() const;

    void AssignCopy(int count, const win::WCHAR* text);

    // Text services. Positions and counts are character indexes, -1 for not
    // found. Members built on C string functions see the text up to its first
    // NUL; the others work on the whole length.

    // This unit minus other's unit where the walk stops (other's NUL or a
    // difference), both taken as unsigned 16-bit values.
    int Compare(const win::WCHAR* other) const noexcept;
    int compare(const win::WCHAR* other) const noexcept { return Compare(other); }
    int CompareNoCase(const win::WCHAR* other) const noexcept;
    int Find(win::WCHAR ch) const noexcept;
    int Find(win::WCHAR ch, int start) const noexcept;
    int ReverseFind(win::WCHAR ch) const noexcept;
    int Find(const win::WCHAR* text) const noexcept;
    int Find(const win::WCHAR* text, int start) const noexcept;

    // Substrings clamp their arguments; a result equal to the whole text
    // shares the block (or copies a locked one).
    CXString Mid(int first, int count) const;
    CXString Mid(int first) const;
    CXString Left(int count) const;
    CXString Right(int count) const;
    CXString SpanIncluding(const win::WCHAR* set) const;
    CXString SpanExcluding(const win::WCHAR* set) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void TrimLeft();
    void TrimRight();
    void Trim();
    void TrimLeft(win::WCHAR ch);
    void TrimRight(win::WCHAR ch);
    void TrimLeft(const win::WCHAR* set);
    void TrimRight(const win::WCHAR* set);
    // Returns the length the string had before the call.
    int Delete(int index, int count = 1);
    // Both return the new length.
    int Insert(int index, win::WCHAR ch);
    int Insert(int index, const win::WCHAR* text);
    // Each returns the number of characters replaced or removed.
    int Replace(win::WCHAR oldChar, win::WCHAR newChar);
    int Replace(const win::WCHAR* oldText, const win::WCHAR* newText);
    int Remove(win::WCHAR ch);
    int RemoveWhitespace();
    // Both return the new length.
    int Filter(const CXString& set);
    int Filter(bool keepLetters, bool keepDigits, const CXString& set);
    // No range test: index lies in 0 .. length - 1.
    void SetAt(int index, win::WCHAR ch);
    void Empty();

    int IsContainNumericCharsOnly() const noexcept;
    int IsBlank() const noexcept;
    int GetAsInt() noexcept;
    std::uint64_t GetHashValue() const noexcept;
    CXString GetUniqueCharacters();

    // printf-style formatting in the Windows wide dialect ('%s' wide, '%S'
    // narrow UTF-8), into a buffer sized once by an estimate of the result.
    // The format and the arguments may be this string's own text.
    void Format(const win::WCHAR* format, ...);
    void FormatV(const win::WCHAR* format, std::va_list arguments);
    // The system message formatter on format with the inserts %1, %2 ... taken
    // from the arguments. Throws a char const* text when it fails.
    void FormatMessageW(const win::WCHAR* format, ...);
    // The system text of the calling thread's last-error value, labelled
    // ("GetLastError() = ... (code/0xhex)"); the value is left as it was.
    static CXString FormatLastErrorDisplayString();

    // Pieces between separators, empty ones included (n separators give n + 1).
    std::vector<CXString> Tokenize(win::WCHAR separator) const;
    // White space trimmed, inner runs as one blank, then split at blanks.
    std::vector<CXString> TokenizeUsingWhitespace() const;

    // The UTF-16LE bytes of the text in Base64, no line breaks.
    CXString Base64EncodeUnicodeString() const;
    static CXString Base64EncodeBinaryData(const ByteBuffer& data, win::DWORD flags);
    CXString Base64DecodeAsUnicodeString() const;
    ByteBuffer Base64DecodeAsBinaryData();

    // '*' matches any run of characters; nothing else is special.
    bool IsWildcardMatchNoCase(const CXString& pattern) const;
    bool IsWildcardMatchWithCase(const CXString& pattern) const;

protected:
    void Init() noexcept;
    void AllocBuffer(int length);
    void Release() noexcept;
    static void Release(CXStringData* data) noexcept;
    static void FreeData(CXStringData* data) noexcept;
    void CopyBeforeWrite();
    void AllocBeforeWrite(int length);
    void AllocCopy(CXString& dest, int copyLength, int copyIndex, int extraLength) const;
    void ConcatCopy(int count1, const win::WCHAR* text1, int count2, const win::WCHAR* text2);
    void ConcatInPlace(int count, const win::WCHAR* text);

    // An upper bound of the length Format gives; usesOwnText is set when a
    // wide string argument lies in this string's block.
    long long EstimateFormattedLength(const win::WCHAR* format, std::va_list arguments,
                                      bool& usesOwnText) const;

    static bool IsWildcardMatch(const CXString& text, const CXString& pattern, bool noCase);

    // Editing helpers; each makes the block private before it writes.
    void cutLeading(int count);
    void cutTrailing(int count);
    void insertUnits(int index, const win::WCHAR* text, int count);
    // Whether text points into this string's block (its characters or terminator).
    bool liesInside(const win::WCHAR* text) const noexcept;
    int countOccurrences(const win::WCHAR* oldText, int oldLength) const noexcept;
    // A private block with room for length units, holding the current text.
    void makeRoomPrivately(int length);
    void rewriteOccurrences(const win::WCHAR* oldText, int oldLength, const win::WCHAR* newText,
                            int newLength);
    // Removes, within the length, the units that match; returns how many.
    template <class Predicate>
    int removeMatching(Predicate matches);
    // Removes the matching units before the first NUL and drops the rest
    // from that NUL on; returns the new length.
    template <class Predicate>
    int keepUpToFirstNulOnly(Predicate remove);

    bool isSharedEmptyBlock() const noexcept;
    // Sets the length and writes the terminator; a no-op on the empty block,
    // which only ever holds length 0.
    void setLengthAndTerminate(int length) noexcept;

    win::WCHAR* m_pchData;
};

// The text (its length in units) narrowed to UTF-8 as
// CPStringUtils::narrowToStdString does, raising what it raises, and written as
// a C string: output stops at an embedded NUL. An empty text writes nothing.
KELVO_API std::ostream& operator<<(std::ostream& stream, const CXString& text);
