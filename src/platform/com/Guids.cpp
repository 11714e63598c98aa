/*
 * Converts GUIDs to and from their braced text and makes random ones. Parsing and formatting share
 * one table of field positions and one of hyphen positions, so both directions keep to the same
 * layout. The public functions check their pointers, then leave the work to the helpers; text
 * handed out by StringFromCLSID comes from the task allocator and is the caller's to free.
 */
#include "platform/com/Guids.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/FaultInjection.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace win {
namespace {

// The hexadecimal digits of the braced form, in the order the GUID's bytes
// are written: Data1 (4 bytes), Data2, Data3 (2 each) as numbers, then the 8
// bytes of Data4 one by one. Each entry is the text position of a field.
struct Field {
    int position;
    int digits;
};
// The order matters: entries 0 to 2 are Data1 to Data3, and entry 3 + i is byte i of Data4.
constexpr Field kFields[] = {{1, 8},  {10, 4}, {15, 4}, {20, 2}, {22, 2}, {25, 2},
                             {27, 2}, {29, 2}, {31, 2}, {33, 2}, {35, 2}};
constexpr int kHyphens[] = {9, 14, 19, 24};

int hexValue(WCHAR ch) noexcept {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return -1;
}

// Builds the number from the highest digit down: "1F" gives 1, then 1 * 16 + 15 = 31. Eight
// digits, the longest field, just fill the 32 bits.
bool readField(LPCWSTR text, Field field, std::uint32_t& value) noexcept {
    value = 0;
    for (int i = 0; i < field.digits; ++i) {
        const int digit = hexValue(text[field.position + i]);
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

bool parseBraced(LPCWSTR text, GUID& guid) noexcept {
    // The length is measured first, reading no further than one character past
    // the braced form, so the field reads below stay inside the text.
    int length = 0;
    // A longer text stops the count one past the allowed length, which is enough to reject it
    // without looking for its end.
    while (length <= kGuidStringLength && text[length] != 0) {
        ++length;
    }
    if (length != kGuidStringLength || text[0] != u'{' || text[37] != u'}') {
        return false;
    }
    std::uint32_t values[11] = {};
    int next = 0;
    for (const Field field : kFields) {
        if (!readField(text, field, values[next++])) {
            return false;
        }
    }
    for (const int hyphen : kHyphens) {
        if (text[hyphen] != u'-') {
            return false;
        }
    }
    // The GUID is written only after all fields and hyphens have passed, so a failed parse leaves
    // it as it was.
    guid.Data1 = values[0];
    guid.Data2 = static_cast<WORD>(values[1]);
    guid.Data3 = static_cast<WORD>(values[2]);
    for (int i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<BYTE>(values[3 + i]);
    }
    return true;
}

// Fills from the last digit backwards and pads with zeros: 0xA in two digits writes "A" and then
// "0" before it, giving "0A". No terminator is written.
void writeHex(WCHAR* out, std::uint32_t value, int digits) noexcept {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kDigits[value & 0xF];
        value >>= 4;
    }
}

void formatBraced(const GUID& guid, WCHAR* text) noexcept {
    text[0] = u'{';
    for (const int hyphen : kHyphens) {
        text[hyphen] = u'-';
    }
    text[37] = u'}';
    text[38] = 0;
    writeHex(text + kFields[0].position, guid.Data1, 8);
    writeHex(text + kFields[1].position, guid.Data2, 4);
    writeHex(text + kFields[2].position, guid.Data3, 4);
    for (int i = 0; i < 8; ++i) {
        writeHex(text + kFields[3 + i].position, guid.Data4[i], 2);
    }
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// with the remainder until the buffer is full.
bool fillRandom(void* buffer, std::size_t size) noexcept {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

// The result is zeroed first, so it holds the null CLSID both for a null text, which counts as
// success, and for a malformed one.
HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) noexcept {
    if (clsid == nullptr) {
        return E_INVALIDARG;
    }
    *clsid = CLSID{};
    if (text == nullptr) {
        return S_OK;
    }
    CLSID parsed{};
    if (!parseBraced(text, parsed)) {
        return CO_E_CLASSSTRING;
    }
    *clsid = parsed;
    return S_OK;
}

// Returns the characters written with the zero unit counted, or 0 when the buffer is too small, in
// which case nothing is written.
int StringFromGUID2(const GUID& guid, LPWSTR text, int size) noexcept {
    if (text == nullptr || size < kGuidStringSize) {
        return 0;
    }
    formatBraced(guid, text);
    return kGuidStringSize;
}

HRESULT StringFromCLSID(const CLSID& clsid, LPWSTR* text) noexcept {
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    *text = static_cast<LPWSTR>(CoTaskMemAlloc(kGuidStringSize * sizeof(WCHAR)));
    if (*text == nullptr) {
        return E_OUTOFMEMORY;
    }
    formatBraced(clsid, *text);
    return S_OK;
}

HRESULT CoCreateGuid(GUID* guid) noexcept {
    if (guid == nullptr) {
        return E_INVALIDARG;
    }
    // An armed failure is answered before random bytes are drawn, leaving the caller's GUID
    // unchanged.
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::CoCreateGuid);
        injected != 0) {
        return HRESULT_FROM_WIN32(injected);
    }
    BYTE bytes[16];
    if (!fillRandom(bytes, sizeof bytes)) {
        return E_FAIL;
    }
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
    // Marks the GUID as a random one, version 4 with the standard variant, at the cost of 6 of its
    // 128 random bits. For example, Data3 0xABCD becomes 0x4BCD and a first Data4 byte of 0xFF
    // becomes 0xBF.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

} // namespace win
