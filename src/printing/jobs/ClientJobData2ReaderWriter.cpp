/*
 * Keeps the entries of m_parameterList as plain text and gives typed access to them. A lookup
 * builds its key with keyOf, cuts the value out with FindValue and decodes it by kind; an add
 * drops the old entry through RemoveFromParameterList and then writes the new one. Texts are moved
 * to another range of units and byte blocks become Base64, which keeps the separators out of the
 * values and lets a plain search for a key find the start of an entry. The enum converters go
 * through small name tables, and enum results are stored as ordinary integer entries.
 */
#include "printing/jobs/ClientJobData2ReaderWriter.h"

#include "platform/text/WideCrt.h"
#include "printing/jobs/ClientJobDataReports.h"

#include <cstdint>
#include <limits>

namespace {

// Counted in 16-bit units and exclusive: a list of 65535 units is still accepted.
constexpr int kListUnitLimit = 65536;
// Padding would put "=" inside a value, and line breaks would be lost to the white-space removal
// done when a list is read.
constexpr win::DWORD kBase64WithoutPaddingOrBreaks = 3;

// Its own inverse, which is why encoding and decoding share it: 0x41 becomes 0x14, and 0x14
// becomes 0x41 again. The high byte passes through unchanged.
win::WCHAR swapHalvesOfLowByte(win::WCHAR unit) noexcept {
    const unsigned low = unit & 0xFFu;
    return static_cast<win::WCHAR>((unit & 0xFF00u) | ((low & 0x0Fu) << 4) | (low >> 4));
}

// Units the list's text cannot hold inside a value: they end an entry, start
// its value, or are removed with the white space of every list read.
bool breaksAnEntry(win::WCHAR unit) noexcept {
    return unit == 0 || unit == u';' || unit == u'=' || win::iswspace(unit) != 0;
}

// Answers -1 for a unit outside the alphabet, which decodeBase64 takes as the sign to skip it.
int base64Value(win::WCHAR unit) noexcept {
    if (unit >= u'A' && unit <= u'Z') {
        return unit - u'A';
    }
    if (unit >= u'a' && unit <= u'z') {
        return unit - u'a' + 26;
    }
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0' + 52;
    }
    if (unit == u'+') {
        return 62;
    }
    return unit == u'/' ? 63 : -1;
}

// Base64 with characters outside the alphabet ("=" among them) skipped; a
// tail of 2 or 3 characters gives 1 or 2 bytes.
ByteBuffer decodeBase64(const CXString& text) {
    ByteBuffer bytes;
    std::uint32_t group = 0;
    int held = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        const int value = base64Value(text[index]);
        if (value < 0) {
            continue;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        // Four characters of 6 bits fill the 24 bits of three bytes, so group can be emptied and
        // started afresh.
        if (++held == 4) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            held = 0;
        }
    }
    // Shifts the tail up to where a full group would have it, so the same byte positions apply.
    // "QQ" gives 16 and 16, group 1040, and after the shift by 12 the value 0x410000, hence the
    // one byte 0x41. A single leftover character has only 6 bits and is dropped.
    if (held >= 2) {
        group <<= 6 * (4 - held);
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        if (held == 3) {
            bytes.push_back(static_cast<unsigned char>(group >> 8));
        }
    }
    return bytes;
}

// A leading sign and digits, as the C library's wide-text-to-int reads them
// (0 when there are none), held to the 32-bit range.
win::LONG parseInteger(const CXString& text) noexcept {
    int index = 0;
    bool negative = false;
    if (index < text.GetLength() && (text[index] == u'-' || text[index] == u'+')) {
        negative = text[index] == u'-';
        ++index;
    }
    std::int64_t value = 0;
    for (; index < text.GetLength() && text[index] >= u'0' && text[index] <= u'9'; ++index) {
        value = value * 10 + (text[index] - u'0');
        // Capping at 2147483648 after every digit keeps the 64-bit value from overflowing however
        // many digits follow. The cap is one above the largest LONG so that "-2147483648" still
        // comes out exactly; without the minus sign the same digits end as 2147483647.
        if (value > std::int64_t{std::numeric_limits<win::LONG>::max()} + 1) {
            value = std::int64_t{std::numeric_limits<win::LONG>::max()} + 1;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<win::LONG>::max()) {
        return std::numeric_limits<win::LONG>::max();
    }
    return static_cast<win::LONG>(value);
}

// The "=" belongs to the key: without it a search for id 20 would also hit the entry "L200=".
CXString keyOf(const win::WCHAR* kind, int id) {
    CXString key;
    key.Format(u"%s%u=", kind, static_cast<unsigned>(id));
    return key;
}

// One row of a name table. Value 0 has no row in the tables below, since it stands for "no such
// name" in valueOf.
struct EnumText {
    int value;
    const win::WCHAR* text;
};

constexpr EnumText kPrintTimeUiResults[] = {
    {1, u"Ok"}, {2, u"Cancel"}, {3, u"NoActionRequired"}, {4, u"Error"}};
constexpr EnumText kSpoolingMethods[] = {{1, u"StartDocPrinter"}, {2, u"AddJob"}};
constexpr EnumText kCallbackReasons[] = {{1, u"StartOfSpooling"},
                                         {2, u"SpoolFileDone_RenderingNotWaiting"},
                                         {3, u"SpoolFileDone_RenderingWaiting"}};

// Compares without regard to case. An empty or unknown name gives 0, the None value of each enum.
template <std::size_t N>
int valueOf(const EnumText (&table)[N], const CXString& text) {
    if (text.IsEmpty()) {
        return 0;
    }
    for (const EnumText& entry : table) {
        if (text.CompareNoCase(entry.text) == 0) {
            return entry.value;
        }
    }
    return 0;
}

// The reverse of valueOf; 0 and numbers without a row give an empty text.
template <std::size_t N>
CXString textOf(const EnumText (&table)[N], int value) {
    for (const EnumText& entry : table) {
        if (entry.value == value) {
            return CXString(entry.text);
        }
    }
    return CXString();
}

} // namespace

// Works unit by unit, so the length stays the same. ";" (0x3B) becomes 0x30B3 and "=" (0x3D)
// becomes 0x30D3, which is how ordinary text may contain the separators.
CXString ClientJobData2ReaderWriter::EncodeCharsDisallowedInValues(const CXString& text) {
    CXString encoded(text);
    for (int index = 0; index < encoded.GetLength(); ++index) {
        encoded.SetAt(index,
                      static_cast<win::WCHAR>(swapHalvesOfLowByte(encoded[index]) + 0x3000u));
    }
    return encoded;
}

// Undoes the encoding although the swap again comes first: 0x3000 has an empty low byte, so adding
// or subtracting it never touches the halves being swapped. 0x30B3 becomes 0x303B and then 0x3B.
CXString ClientJobData2ReaderWriter::RestoreCharsDisallowedInValues(const CXString& text) {
    CXString restored(text);
    for (int index = 0; index < restored.GetLength(); ++index) {
        restored.SetAt(index,
                       static_cast<win::WCHAR>(swapHalvesOfLowByte(restored[index]) - 0x3000u));
    }
    return restored;
}

// The first match wins when a key occurs twice. In "L200=3;L1=1;" the key "L200=" starts at 0, "="
// is at 4 and ";" at 6, so the value is the one unit at 5. An entry without its closing ";" counts
// as not found, while "S5=;" is found with an empty value.
bool ClientJobData2ReaderWriter::FindValue(const CXString& key, CXString& value) const {
    const int start = m_parameterList.Find(key);
    if (start < 0) {
        return false;
    }
    const int equals = m_parameterList.Find(u'=', start);
    const int end = m_parameterList.Find(u';', start);
    if (equals < 0 || end < 0 || end < equals) {
        return false;
    }
    value = m_parameterList.Mid(equals + 1, end - equals - 1);
    return true;
}

// The return value is what tells a stored empty text from a missing entry, as out is empty in both
// cases.
bool ClientJobData2ReaderWriter::GetStringFromParameterList(int id, CXString& out) const {
    out.Empty();
    CXString value;
    if (!FindValue(keyOf(u"S", id), value)) {
        return false;
    }
    out = RestoreCharsDisallowedInValues(value);
    return true;
}

bool ClientJobData2ReaderWriter::GetLongFromParameterList(int id, win::LONG& out) const {
    out = 0;
    CXString value;
    if (!FindValue(keyOf(u"L", id), value)) {
        return false;
    }
    out = parseInteger(value);
    return true;
}

bool ClientJobData2ReaderWriter::GetByteBufferFromParameterList(int id, ByteBuffer& out) const {
    out.clear();
    CXString value;
    if (!FindValue(keyOf(u"B", id), value)) {
        return false;
    }
    out = decodeBase64(value);
    return true;
}

void ClientJobData2ReaderWriter::AddOrReplaceInParameterList(int id, const CXString& text) {
    const CXString escaped = EncodeCharsDisallowedInValues(text);
    // The check runs on the escaped text and before the old entry is removed, so a refusal leaves
    // that entry in place. U+D0B3, for example, turns into 0xD03B and wraps past 0x10000 to
    // 0x003B, a ";" that would end the entry early.
    for (int index = 0; index < escaped.GetLength(); ++index) {
        if (breaksAnEntry(escaped[index])) {
            ClientJobDataReports::reportRefusedText(id);
            return;
        }
    }
    RemoveStringFromParameterList(id);
    // A copy is needed because Format writes into m_parameterList while the old list is one of its
    // arguments.
    const CXString rest = m_parameterList;
    m_parameterList.Format(u"S%u=%s;%s", static_cast<unsigned>(id),
                           static_cast<const win::WCHAR*>(escaped),
                           static_cast<const win::WCHAR*>(rest));
}

void ClientJobData2ReaderWriter::AddOrReplaceInParameterList(int id, win::LONG value) {
    RemoveLongFromParameterList(id);
    const CXString rest = m_parameterList;
    m_parameterList.Format(u"L%u=%d;%s", static_cast<unsigned>(id), value,
                           static_cast<const win::WCHAR*>(rest));
}

// The old entry goes before the length is checked, so a block that is too long leaves the list
// with the previous entry of this id removed and no new one.
void ClientJobData2ReaderWriter::AddOrReplaceInParameterList(int id, const ByteBuffer& bytes) {
    RemoveByteBufferFromParameterList(id);
    const CXString encoded = CXString::Base64EncodeBinaryData(bytes, kBase64WithoutPaddingOrBreaks);
    CXString longer;
    longer.Format(u"%sB%u=%s;", static_cast<const win::WCHAR*>(m_parameterList),
                  static_cast<unsigned>(id), static_cast<const win::WCHAR*>(encoded));
    if (longer.GetLength() < kListUnitLimit) {
        m_parameterList = longer;
    }
}

bool ClientJobData2ReaderWriter::RemoveStringFromParameterList(int id) {
    return RemoveFromParameterList(CXString(u"S"), id);
}

bool ClientJobData2ReaderWriter::RemoveLongFromParameterList(int id) {
    return RemoveFromParameterList(CXString(u"L"), id);
}

bool ClientJobData2ReaderWriter::RemoveByteBufferFromParameterList(int id) {
    return RemoveFromParameterList(CXString(u"B"), id);
}

bool ClientJobData2ReaderWriter::RemoveFromParameterList(const CXString& kind, int id) {
    // In "S5=x;L1=1;" the entry L1 starts at 5 and its ";" is at 9, so 5 units are deleted, the
    // ";" included. Only the first match is removed.
    const int start = m_parameterList.Find(keyOf(kind, id));
    if (start < 0) {
        return false;
    }
    // An entry without its ";" is the broken end of the list: it goes whole.
    const int end = m_parameterList.Find(u';', start);
    const int count = end < 0 ? m_parameterList.GetLength() - start : end - start + 1;
    m_parameterList.Delete(start, count);
    return true;
}

ClientJobData2ReaderWriter::_PrintTimeUiResultEnum
ClientJobData2ReaderWriter::ConvertPrintTimeUiResultStringToEnum(const CXString& text) {
    return static_cast<_PrintTimeUiResultEnum>(valueOf(kPrintTimeUiResults, text));
}

ClientJobData2ReaderWriter::_SpoolingMethodEnum
ClientJobData2ReaderWriter::ConvertSpoolingMethodStringToEnum(const CXString& text) {
    return static_cast<_SpoolingMethodEnum>(valueOf(kSpoolingMethods, text));
}

ClientJobData2ReaderWriter::_CallbackReasonEnum
ClientJobData2ReaderWriter::ConvertCallbackReasonStringToEnum(const CXString& text) {
    return static_cast<_CallbackReasonEnum>(valueOf(kCallbackReasons, text));
}

CXString
ClientJobData2ReaderWriter::ConvertPrintTimeUiResultEnumToString(_PrintTimeUiResultEnum value) {
    return textOf(kPrintTimeUiResults, value);
}

CXString ClientJobData2ReaderWriter::ConvertSpoolingMethodEnumToString(_SpoolingMethodEnum value) {
    return textOf(kSpoolingMethods, value);
}

CXString ClientJobData2ReaderWriter::ConvertCallbackReasonEnumToString(_CallbackReasonEnum value) {
    return textOf(kCallbackReasons, value);
}

// A name missing from the table is stored as 0; the entry is written all the same, not removed.
void ClientJobData2ReaderWriter::AddOrReplacePrintTimeUiResultInParameterListFromString(
    const CXString& text) {
    AddOrReplaceInParameterList(kPrintTimeUiResultId,
                                win::LONG{ConvertPrintTimeUiResultStringToEnum(text)});
}

void ClientJobData2ReaderWriter::AddOrReplaceSpoolingMethodInParameterListFromString(
    const CXString& text) {
    AddOrReplaceInParameterList(kSpoolingMethodId,
                                win::LONG{ConvertSpoolingMethodStringToEnum(text)});
}

// The result of the lookup can be ignored because a missing entry leaves value at 0, which is
// PrintTimeUiResult_None. A stored number is cast unchecked, so callers may receive one that no
// enumerator has.
ClientJobData2ReaderWriter::_PrintTimeUiResultEnum
ClientJobData2ReaderWriter::GetPrintTimeUiResultFromParameterList() const {
    win::LONG value = 0;
    GetLongFromParameterList(kPrintTimeUiResultId, value);
    return static_cast<_PrintTimeUiResultEnum>(value);
}

ClientJobData2ReaderWriter::_SpoolingMethodEnum
ClientJobData2ReaderWriter::GetSpoolingMethodFromParameterList() const {
    win::LONG value = 0;
    GetLongFromParameterList(kSpoolingMethodId, value);
    return static_cast<_SpoolingMethodEnum>(value);
}

void ClientJobData2ReaderWriter::Dump(DumpArgs) const {}
