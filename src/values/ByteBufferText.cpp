// The text and hex conversions of ByteBuffer: UTF-16 units copied as they are,
// UTF-8 and ANSI through the system's code-page conversion, and hex text.
#include "values/ByteBuffer.h"

#include "platform/text/CodePage.h"
#include "text/CPStringUtils.h"

#include <climits>

namespace {

// Each unit goes out low byte first, so U+20AC becomes AC 20. Surrogate pairs pass through as two
// separate units, and no terminator is added; a caller that needs one follows up with
// appendNullUtf16Char.
void appendUnits(ByteBuffer& target, const CXString& text) {
    const int length = text.GetLength();
    target.reserve(target.size() + 2 * static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const win::WCHAR unit = text[i];
        target.push_back(static_cast<unsigned char>(unit & 0xFF));
        target.push_back(static_cast<unsigned char>(unit >> 8));
    }
}

// Converts with the given code page and no flags; nothing is appended when the
// system refuses.
void appendConverted(ByteBuffer& target, win::UINT codePage, const CXString& text) {
    const int length = text.GetLength();
    // The system conversion reports a source length of 0 as an error, so empty text leaves here
    // with nothing to append.
    if (length == 0) {
        return;
    }
    // With no output buffer the call only reports how many bytes the result takes. The length is
    // passed explicitly, so the count includes no terminating null.
    const int needed =
        win::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return;
    }
    // The bytes land in a temporary first, so the target stays as it was if the second call fails.
    std::string converted(static_cast<std::size_t>(needed), '\0');
    const int written = win::WideCharToMultiByte(codePage, 0, text, length, converted.data(),
                                                 needed, nullptr, nullptr);
    if (written <= 0) {
        return;
    }
    target.insert(target.end(), converted.begin(), converted.begin() + written);
}

} // namespace

ByteBuffer ByteBuffer::createByteBufferWithUtf16EncodedStringData(const CXString& text) {
    ByteBuffer result;
    appendUnits(result, text);
    return result;
}

ByteBuffer ByteBuffer::createByteBufferWithUtf8EncodedStringData(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}

ByteBuffer ByteBuffer::createByteBufferWithUtf8EncodedStringData(const CXString& text) {
    return createByteBufferWithUtf8EncodedStringData(
        CPStringUtils::narrowToStdString(text, static_cast<std::uint64_t>(text.GetLength())));
}

ByteBuffer ByteBuffer::createByteBufferWithUtf8EncodedStringData(const CPString& text) {
    return createByteBufferWithUtf8EncodedStringData(text.utf8StdString());
}

// The success flag is dropped here: text with a non-hex character gives an empty buffer, exactly
// as empty text does. Callers that must tell the two apart need
// ConvertHexBinaryStringToByteBuffer.
ByteBuffer ByteBuffer::createFromHexBinaryString(const CXString& text) {
    ByteBuffer result;
    ConvertHexBinaryStringToByteBuffer(text, result, false);
    return result;
}

ByteBuffer& ByteBuffer::appendAsUtf16(const CXString& text) {
    appendUnits(*this, text);
    return *this;
}

ByteBuffer& ByteBuffer::appendNullUtf16Char() {
    push_back(0);
    push_back(0);
    return *this;
}

ByteBuffer& ByteBuffer::appendAsUtf8(const CXString& text) {
    appendConverted(*this, win::CP_UTF8, text);
    return *this;
}

// Characters missing from the system's ANSI code page are replaced without any report, since no
// used-default flag is requested. The bytes therefore depend on the machine's code page setting.
ByteBuffer& ByteBuffer::appendAsAnsi_LossyForUnicode(const CXString& text) {
    appendConverted(*this, win::CP_ACP, text);
    return *this;
}

// Reads low byte first, the inverse of appendAsUtf16. An odd last byte is ignored: 5 bytes give 2
// units.
CXString ByteBuffer::getAsCXStringFromUtf16Buffer() const {
    std::size_t units = size() / 2;
    auto unitAt = [this](std::size_t i) {
        return static_cast<win::WCHAR>((*this)[2 * i] | ((*this)[2 * i + 1] << 8));
    };
    // Drops one trailing null at most, so text written with appendNullUtf16Char comes back without
    // it; earlier nulls stay in the text. The test for zero units must come first, because units -
    // 1 would wrap around.
    if (units > 0 && unitAt(units - 1) == 0) {
        --units;
    }
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
        text[i] = unitAt(i);
    }
    return CXString(text.data(), static_cast<int>(units));
}

CXString ByteBuffer::getAsCXStringFromUtf8Buffer() const {
    // The system call takes its lengths as int and fails on zero bytes, so both cases end here
    // with empty text.
    if (empty() || size() > static_cast<std::size_t>(INT_MAX)) {
        return CXString();
    }
    // UTF-8 never needs more UTF-16 units than it has bytes.
    const int capacity = static_cast<int>(size());
    std::u16string units(size(), u'\0');
    // The whole buffer is converted, so unlike in the UTF-16 reader a trailing null byte ends up
    // in the text.
    const int written = win::MultiByteToWideChar(
        win::CP_UTF8, 0, reinterpret_cast<const char*>(data()), capacity, units.data(), capacity);
    return written > 0 ? CXString(units.data(), written) : CXString();
}

CPString ByteBuffer::getAsCPStringFromUtf8Buffer() const {
    return CPString(std::string(begin(), end()));
}

CXString ByteBuffer::getAsHexBinaryString() const {
    return ConvertByteBufferToHexBinaryStringWorker(*this, false);
}

CXString ByteBuffer::getAsHexBinaryStringLowerCase() const {
    return ConvertByteBufferToHexBinaryStringWorker(*this, true);
}

CXString ByteBuffer::ConvertByteBufferToHexBinaryString(const ByteBuffer& bytes) {
    return ConvertByteBufferToHexBinaryStringWorker(bytes, false);
}

CXString ByteBuffer::ConvertByteBufferToHexBinaryStringLowerCase(const ByteBuffer& bytes) {
    return ConvertByteBufferToHexBinaryStringWorker(bytes, true);
}

// Produces two digits per byte, high half first: 0x1F gives "1F", or "1f" in lower case.
CXString ByteBuffer::ConvertByteBufferToHexBinaryStringWorker(const ByteBuffer& bytes,
                                                              bool lowerCase) {
    std::u16string text(2 * bytes.size(), u'0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A half byte is at most 15, so the digit conversion cannot fail and its result needs no
        // check.
        ConvertValueToSingleHexChar(static_cast<unsigned char>(bytes[i] >> 4), text[2 * i],
                                    lowerCase, false);
        ConvertValueToSingleHexChar(static_cast<unsigned char>(bytes[i] & 0x0F), text[2 * i + 1],
                                    lowerCase, false);
    }
    return CXString(text.data(), static_cast<int>(text.size()));
}

// Whatever the buffer held is discarded first, and a bad character empties it again, so a partial
// result never remains. Empty text succeeds with an empty buffer.
bool ByteBuffer::ConvertHexBinaryStringToByteBuffer(const CXString& text, ByteBuffer& out,
                                                    bool /*unused*/) {
    out.clear();
    const int length = text.GetLength();
    // An odd length reads as if a '0' led the text.
    int position = length % 2 == 0 ? 0 : -1;
    // Supplies the implied leading zero at index -1, so "ABC" reads as 0A BC.
    auto digitAt = [&text](int i) { return i < 0 ? u'0' : text[i]; };
    // Rounds up to cover the odd case: 3 digits need 2 bytes.
    out.reserve((static_cast<std::size_t>(length) + 1) / 2);
    // The start makes the distance to the end even, so position + 1 stays inside the text. With
    // length 3 the pairs start at -1 and 1.
    for (; position < length; position += 2) {
        unsigned char high = 0;
        unsigned char low = 0;
        if (!ConvertSingleHexCharToValue(digitAt(position), high, false) ||
            !ConvertSingleHexCharToValue(digitAt(position + 1), low, false)) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<unsigned char>((high << 4) | low));
    }
    return true;
}

// Values above 15 have no single digit; they yield '0' along with false, so the output is set
// either way.
bool ByteBuffer::ConvertValueToSingleHexChar(unsigned char value, win::WCHAR& out, bool lowerCase,
                                             bool /*unused*/) {
    if (value <= 9) {
        out = static_cast<win::WCHAR>(u'0' + value);
        return true;
    }
    if (value <= 15) {
        out = static_cast<win::WCHAR>((lowerCase ? u'a' : u'A') + value - 10);
        return true;
    }
    out = u'0';
    return false;
}

bool ByteBuffer::ConvertSingleHexCharToValue(win::WCHAR ch, unsigned char& out, bool /*unused*/) {
    // Only ASCII digits count; full-width and other non-ASCII digits do not.
    if (ch >= u'0' && ch <= u'9') {
        out = static_cast<unsigned char>(ch - u'0');
    } else if (ch >= u'A' && ch <= u'F') {
        // 'C' is 2 past 'A', which gives 12.
        out = static_cast<unsigned char>(ch - u'A' + 10);
    } else if (ch >= u'a' && ch <= u'f') {
        out = static_cast<unsigned char>(ch - u'a' + 10);
    } else {
        // The output is set even on failure, so callers must go by the return value: a valid '0'
        // also gives 0.
        out = 0;
        return false;
    }
    return true;
}

CPString ByteBuffer::GetDumpDisplayString() const {
    const CXString hex = getAsHexBinaryString();
    return CPString(
        CPStringUtils::narrowToStdString(hex, static_cast<std::uint64_t>(hex.GetLength())));
}

void ByteBuffer::dumpAsCharacters(DumpArgs) const {}

void ByteBuffer::DumpAsHexBinary(DumpArgs) const {}
