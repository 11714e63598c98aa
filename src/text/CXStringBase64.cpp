// CXString Base64 of its own text (as UTF-16LE bytes) and of binary data.
#include "text/CXString.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "values/ByteBuffer.h"

#include <climits>

namespace {

// A byte count beyond the int range is handed on as INT_MAX, so that the
// encoder refuses it with its own error.
int clampedByteCount(unsigned long long bytes) noexcept {
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

ByteBuffer utf16LittleEndianBytes(const win::WCHAR* text, int length) {
    ByteBuffer bytes(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        bytes[2 * static_cast<std::size_t>(i)] = static_cast<unsigned char>(text[i]);
        bytes[2 * static_cast<std::size_t>(i) + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return bytes;
}

CXString encode(const unsigned char* bytes, int byteCount, win::DWORD flags) {
    CXString text;
    if (byteCount == 0) {
        return text;
    }
    int written = KelvoUtilities::Base64EncodeGetRequiredLength(byteCount, 0);
    win::WCHAR* buffer = text.GetBuffer(written);
    KelvoUtilities::Base64Encode(bytes, byteCount, buffer, &written, flags);
    text.ReleaseBuffer(written);
    return text;
}

// The decoded bytes, cut to their count; at most three quarters of the units.
ByteBuffer decode(const win::WCHAR* text, int length) {
    ByteBuffer bytes(static_cast<std::size_t>(length) + 2);
    int decoded = static_cast<int>(bytes.size());
    KelvoUtilities::Base64Decode(text, length, bytes.data(), &decoded);
    bytes.resize(static_cast<std::size_t>(decoded));
    return bytes;
}

} // namespace

CXString CXString::Base64EncodeUnicodeString() const {
    const int byteCount = clampedByteCount(2ULL * static_cast<unsigned>(GetLength()));
    KelvoUtilities::Base64EncodeGetRequiredLength(byteCount, 0); // refuses what is too long
    const ByteBuffer bytes = utf16LittleEndianBytes(m_pchData, GetLength());
    return encode(bytes.data(), byteCount, KelvoUtilities::kBase64FlagNoCrLf);
}

CXString CXString::Base64EncodeBinaryData(const ByteBuffer& data, win::DWORD flags) {
    return encode(data.getLpbyte(), clampedByteCount(data.size()), flags);
}

CXString CXString::Base64DecodeAsUnicodeString() const {
    const ByteBuffer bytes = decode(m_pchData, GetLength());
    if (bytes.empty()) {
        return CXString();
    }
    // An odd byte count leaves the high byte of the last unit 0.
    const int units = static_cast<int>((bytes.size() + 1) / 2);
    CXString text;
    win::WCHAR* characters = text.GetBufferSetLength(units);
    for (int i = 0; i < units; ++i) {
        const std::size_t low = 2 * static_cast<std::size_t>(i);
        const unsigned high = low + 1 < bytes.size() ? bytes[low + 1] : 0;
        characters[i] = static_cast<win::WCHAR>(bytes[low] | (high << 8));
    }
    text.ReleaseBuffer(characters[units - 1] == 0 ? units - 1 : units);
    return text;
}

ByteBuffer CXString::Base64DecodeAsBinaryData() {
    return decode(m_pchData, GetLength());
}
