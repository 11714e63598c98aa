// CXString: the library's reference-counted UTF-16 string, the form in which
// text crosses the Windows-facing interfaces. The object is one pointer to the
// characters of a heap block headed by a CXStringData; copies share the block
// through an atomic count and a write makes the block private first. Every
// empty string points at one shared, never-freed empty block.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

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
    ~CXString();

    CXString& operator=(const CXString& other);
    CXString& operator=(CXString&& other) noexcept;
    CXString& operator=(const win::WCHAR* text);
    CXString& operator=(win::WCHAR ch);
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
    CXStringData* GetData() const noexcept {
        return reinterpret_cast<CXStringData*>(m_pchData) - 1;
    }

    static int SafeStrlen(const win::WCHAR* text) noexcept;
    static int SafeStrlenA(const char* text) noexcept;

    void AssignCopy(int count, const win::WCHAR* text);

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

    bool isSharedEmptyBlock() const noexcept;
    // Sets the length and writes the terminator; a no-op on the empty block,
    // which only ever holds length 0.
    void setLengthAndTerminate(int length) noexcept;

    win::WCHAR* m_pchData;
};
