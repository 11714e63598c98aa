// CXString from UTF-8, and its text in the ANSI code page and in UTF-8.
#include "text/CXString.h"

#include "platform/text/CodePage.h"
#include "text/CPStringUtils.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <climits>
#include <ostream>

namespace {

// UTF-16 never needs more units than the UTF-8 text has bytes.
int convertFromUtf8(const char* utf8, int byteCount, win::WCHAR* target, int capacity) {
    // A failed conversion counts as zero units, so callers need only test for 0. The byte count is
    // explicit, so no terminator is written and the caller must add one.
    return std::max(win::MultiByteToWideChar(win::CP_UTF8, 0, utf8, byteCount, target, capacity),
                    0);
}

// Converts in two passes: the first call only measures, the second fills a container of just that
// size. The terminator is counted, so "ab" in UTF-8 gives three bytes, and even an empty text
// gives one. If measuring fails, the result has no bytes at all, not even a NUL.
template <class Bytes>
Bytes convertOut(win::UINT codePage, const win::WCHAR* text, int length) {
    const int units = length + 1; // the terminator goes along
    const int needed =
        win::WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr);
    Bytes bytes(static_cast<std::size_t>(std::max(needed, 0)));
    if (needed > 0) {
        win::WideCharToMultiByte(codePage, 0, text, units, reinterpret_cast<char*>(bytes.data()),
                                 needed, nullptr, nullptr);
    }
    return bytes;
}

} // namespace

CXString::CXString(const char* utf8) : CXString(utf8, SafeStrlenA(utf8)) {
    // The text was measured up to its NUL, so no NUL was converted.
}

CXString::CXString(const char* utf8, int count) : m_pchData(nullptr) {
    Init();
    if (utf8 == nullptr || count <= 0) {
        return;
    }
    AllocBuffer(count);
    const int produced = convertFromUtf8(utf8, count, m_pchData, count);
    // Nothing came out, so the block just allocated is given back rather than kept for an empty
    // text.
    if (produced == 0) {
        Release();
        return;
    }
    setLengthAndTerminate(produced);
}

CXString& CXString::operator=(const char* utf8) {
    const int count = SafeStrlenA(utf8);
    if (count == 0) {
        AssignCopy(0, nullptr);
        return *this;
    }
    AllocBeforeWrite(count);
    // A failed conversion yields 0 here and leaves an empty text, but unlike the constructor this
    // path keeps the block.
    setLengthAndTerminate(convertFromUtf8(utf8, count, m_pchData, GetAllocLength()));
    return *this;
}

int CXString::GetAsAnsiCharacterEncoding_LossyForUnicode(char* buffer, std::size_t size) const {
    const int units = GetLength() + 1;
    // A null buffer with size 0 asks for the byte count needed, terminator included; a null buffer
    // with any other size gets 0.
    if (buffer == nullptr) {
        return size == 0 ? win::WideCharToMultiByte(win::CP_ACP, 0, m_pchData, units, nullptr, 0,
                                                    nullptr, nullptr)
                         : 0;
    }
    if (size == 0) {
        return 0;
    }
    // The API takes an int capacity, so a larger size is capped instead of wrapping to a negative
    // number.
    const int capacity = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int written = win::WideCharToMultiByte(win::CP_ACP, 0, m_pchData, units, buffer, capacity,
                                                 nullptr, nullptr);
    if (written > 0) {
        buffer[written - 1] = '\0';
    }
    return written;
}

std::vector<char> CXString::GetAsAnsiCharacterEncoding_LossyForUnicode() const {
    return convertOut<std::vector<char>>(win::CP_ACP, m_pchData, GetLength());
}

std::vector<char> CXString::GetAsUtf8() const {
    return convertOut<std::vector<char>>(win::CP_UTF8, m_pchData, GetLength());
}

ByteBuffer CXString::GetAsUtf8ByteBuffer() const {
    return convertOut<ByteBuffer>(win::CP_UTF8, m_pchData, GetLength());
}

std::ostream& operator<<(std::ostream& stream, const CXString& text) {
    if (text.IsEmpty()) {
        return stream;
    }
    const std::string utf8 = CPStringUtils::narrowToStdString(
        static_cast<const win::WCHAR*>(text), static_cast<std::uint64_t>(text.GetLength()));
    // Going through c_str() ends the output at the first NUL, so a text holding "a", NUL, "b"
    // prints only "a".
    stream << utf8.c_str();
    return stream;
}
