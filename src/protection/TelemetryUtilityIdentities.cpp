// TelemetryUtility: the identity texts and their one-way hashes.
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/EnvironmentVariables.h"
#include "platform/security/UserNameEx.h"
#include "protection/DataEncrypter.h"
#include "protection/TelemetryUtility.h"
#include "system/os/OperatingSystem.h"
#include "system/os/OperatingSystemBasicInfo.h"
#include "system/user/User.h"

#include <string>
#include <vector>

namespace {

// The dash positions in GetCaseInsensitiveHashGuid count on exactly this length: 16 bytes give 32
// hexadecimal digits and, with four dashes, 36 characters.
constexpr std::size_t kHashBytes = 16;
constexpr win::DWORD kNameUnits = 260;
constexpr win::DWORD kDnsDomainVariableUnits = 65535;

std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

CXString lowerCased(const std::u16string& text) {
    CXString lower(text.c_str(), static_cast<int>(text.size()));
    lower.MakeLower();
    return lower;
}

// The part of the SAM-compatible name ("DOMAIN\user") before its backslash;
// the whole name when it has none or begins with one.
std::u16string samDomainOfUser() {
    // One unit more than the size passed to the call, so the text stays terminated. On success the
    // call sets size to the length without the terminator, which is what the resize below needs.
    std::u16string name(kNameUnits + 1, u'\0');
    win::DWORD size = kNameUnits;
    if (!win::GetUserNameExW(win::NameSamCompatible, name.data(), &size)) {
        return {};
    }
    name.resize(size);
    const std::size_t backslash = name.find(u'\\');
    // "CORP\ann" has its backslash at index 4 and gives "CORP".
    return backslash == std::u16string::npos || backslash == 0 ? name : name.substr(0, backslash);
}

std::u16string computerDnsDomain() {
    std::u16string domain(kNameUnits + 1, u'\0');
    win::DWORD size = kNameUnits;
    if (!win::GetComputerNameExW(win::ComputerNamePhysicalDnsDomain, domain.data(), &size)) {
        return {};
    }
    domain.resize(size);
    return domain;
}

} // namespace

// Only the computer name is lowercased here. With "PC7", "CORP\ann" and "corp.test" the result is
// "pc7.CORP.corp.test". A part that can't be read is left empty but its dot stays, so the layout
// doesn't shift.
std::u16string TelemetryUtility::GetComputerNameDotUserDomainNameDotComputerDomainName() const {
    return textOf(lowerCased(textOf(OperatingSystem::GetFullComputerName()))) + u"." +
           samDomainOfUser() + u"." + computerDnsDomain();
}

// The name is taken by value, so an empty one can be replaced by the current user's without
// touching the caller's text. The separators and the order of the parts belong to the hashed text:
// changing either gives every user a new id.
std::u16string TelemetryUtility::GetUserId(CXString userName) {
    if (userName.IsEmpty()) {
        User::GetCurrentUserName(userName);
    }
    const std::u16string identity =
        textOf(userName) + u" : " + GetComputerNameDotUserDomainNameDotComputerDomainName();
    const std::u16string hash = GetCaseInsensitiveHashGuid(identity);
    // Kept in lower case, as the hash ignores case too; it is set only after hashing has
    // succeeded.
    m_userIdSource = lowerCased(identity);
    return hash;
}

std::u16string TelemetryUtility::GetDeviceIdForTheComputer() {
    std::u16string uuid;
    std::u16string serial;
    // The result isn't checked: on failure both texts stay empty, and the id then rests on the
    // computer and domain names alone.
    Get_SytemUUID_BiosSerial(uuid, serial);
    const std::u16string identity =
        uuid + u" : " + serial + u" : " + GetComputerNameDotUserDomainNameDotComputerDomainName();
    const std::u16string hash = GetCaseInsensitiveHashGuid(identity);
    m_deviceIdSource = lowerCased(identity);
    return hash;
}

bool TelemetryUtility::Get_SytemUUID_BiosSerial(std::u16string& uuid,
                                                std::u16string& serial) const {
    std::vector<std::u16string> values;
    // Exactly two values are required before either is read, and they are taken in the order the
    // properties are requested. On false, neither output has been touched.
    if (!OperatingSystemBasicInfo::GetWMIData(u"Win32_ComputerSystemProduct",
                                              {u"UUID", u"IdentifyingNumber"}, values, u"") ||
        values.size() != 2) {
        return false;
    }
    uuid = values[0];
    serial = values[1];
    return true;
}

std::u16string TelemetryUtility::GetUserDomain() const {
    std::u16string domain(kDnsDomainVariableUnits + 1, u'\0');
    const win::DWORD length =
        win::GetEnvironmentVariableW(u"USERDNSDOMAIN", domain.data(), kDnsDomainVariableUnits);
    // Zero means the variable is missing or empty. When the buffer is too small the call returns
    // the size it needs, not a length, so that case is refused as well. Both give an empty text,
    // not the hash of one.
    if (length == 0 || length >= kDnsDomainVariableUnits) {
        return {};
    }
    domain.resize(length);
    return GetCaseInsensitiveHashGuid(domain);
}

ByteBuffer
TelemetryUtility::Get16ByteHashOfLowerCaseUtf8FromUnicodeString(const std::u16string& text) {
    ByteBuffer digest =
        DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(text);
    // A digest that is too short becomes 16 zero bytes, so callers can rely on the length; as a
    // GUID it reads as 32 zeros with dashes.
    if (digest.size() < kHashBytes) {
        return ByteBuffer(kHashBytes, static_cast<unsigned char>(0));
    }
    digest.resize(kHashBytes);
    return digest;
}

std::u16string TelemetryUtility::GetCaseInsensitiveHashGuid(const std::u16string& text) {
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    const ByteBuffer hash = Get16ByteHashOfLowerCaseUtf8FromUnicodeString(text);
    std::u16string guid;
    guid.reserve(36);
    // Bytes are written in plain order, high half first: 0x3F becomes "3f". Dashes before bytes 4,
    // 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    for (std::size_t i = 0; i < hash.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            guid += u'-';
        }
        guid += kDigits[hash[i] >> 4];
        guid += kDigits[hash[i] & 0xF];
    }
    return guid;
}

CXString TelemetryUtility::GetCaseInsensitiveBase64EncodedHash(const std::u16string& text) {
    constexpr win::DWORD kWithoutPadding = 1;
    return CXString::Base64EncodeBinaryData(Get16ByteHashOfLowerCaseUtf8FromUnicodeString(text),
                                            kWithoutPadding);
}
