// The address services of CIPAddress: 32-bit IPv4 values, broadcast
// addresses and sweep ranges, the host's own IPv4 address, validation, URL
// wrapping of IPv6 hosts and the name look-ups. Each resolves its texts
// through the resolving constructor and so through the process-wide cache.
#include "printing/CIPAddress.h"

#include "platform/network/AdaptersInfo.h"
#include "platform/network/WinsockAddresses.h"
#include "platform/network/WinsockSockets.h"
#include "values/Number.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The IPv4 address of a socket address: sin_addr of AF_INET, the IPv4 part
// of an IPv4-mapped AF_INET6 address; nothing for any other.
std::optional<std::uint32_t> ipv4Of(const win::SOCKADDR* address) {
    // Each socket address form begins with its family, so these two bytes decide whether 16 or 28
    // bytes may be read next.
    win::ADDRESS_FAMILY family = 0;
    std::memcpy(&family, address, sizeof family);
    win::BYTE bytes[4];
    if (family == win::AF_INET) {
        win::SOCKADDR_IN in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(bytes, in.sin_addr.s_b, 4);
    } else if (family == win::AF_INET6) {
        win::SOCKADDR_IN6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        const win::BYTE* v6 = in6.sin6_addr.Byte;
        for (int i = 0; i < 10; ++i) {
            if (v6[i] != 0) {
                return std::nullopt;
            }
        }
        if (v6[10] != 0xFF || v6[11] != 0xFF) {
            return std::nullopt;
        }
        std::memcpy(bytes, v6 + 12, 4);
    } else {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The value written as dotted text and read back, as a check that it is an
// IPv4 address; nothing when either step fails.
std::optional<std::uint32_t> throughDottedText(std::uint32_t value) {
    win::WCHAR text[win::INET_ADDRSTRLEN] = {};
    std::uint32_t readBack = 0;
    if (win::InetNtopW(win::AF_INET, &value, text, win::INET_ADDRSTRLEN) == nullptr ||
        win::InetPtonW(win::AF_INET, text, &readBack) != 1) {
        return std::nullopt;
    }
    return readBack;
}

CXString dottedTextOf(std::uint32_t value) {
    win::WCHAR text[win::INET_ADDRSTRLEN] = {};
    if (win::InetNtopW(win::AF_INET, &value, text, win::INET_ADDRSTRLEN) == nullptr) {
        return CXString();
    }
    return CXString(text);
}

// Unlike the member IsV4Mapped, this checks the family before it looks at the address bytes.
bool isV4Mapped(const win::SOCKADDR* address) {
    win::ADDRESS_FAMILY family = 0;
    std::memcpy(&family, address, sizeof family);
    return family == win::AF_INET6 && ipv4Of(address).has_value();
}

win::ADDRESS_FAMILY familyOf(const win::SOCKADDR* address) {
    win::ADDRESS_FAMILY family = 0;
    std::memcpy(&family, address, sizeof family);
    return family;
}

CXString broadcastOf(const win::SOCKADDR* address, const win::SOCKADDR* mask) {
    // Both optionals are dereferenced unchecked, so a caller must first make sure that each
    // address is AF_INET or IPv4-mapped, as CreateBroadcastOrMulticast does.
    const std::optional<std::uint32_t> a = throughDottedText(*ipv4Of(address));
    const std::optional<std::uint32_t> m = throughDottedText(*ipv4Of(mask));
    if (!a || !m) {
        return CXString();
    }
    return dottedTextOf(~*m | *a);
}

// The last octet (the fourth byte in memory) moved by delta, wrapping
// within its byte.
std::uint32_t withLastOctetMoved(std::uint32_t value, int delta) {
    win::BYTE bytes[4];
    std::memcpy(bytes, &value, 4);
    // The cast keeps the low eight bits: 255 moved by 1 becomes 0, and 0 moved by -1 becomes 255.
    bytes[3] = static_cast<win::BYTE>(bytes[3] + delta);
    std::memcpy(&value, bytes, 4);
    return value;
}

bool endsWith(const CXString& text, win::WCHAR unit) {
    return text.GetLength() > 0 && text[text.GetLength() - 1] == unit;
}

CXString repeated(const win::WCHAR* piece, int times) {
    CXString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The "::" of an IPv6 host written out to eight groups.
void expandDoubleColon(CXString& host) {
    int colons = 0;
    for (int i = 0; i < host.GetLength(); ++i) {
        colons += host[i] == u':' ? 1 : 0;
    }
    // A full address has seven colons. "fe80::1" has two, so five are missing and the last branch
    // below inserts ":0:" and five times "0:", giving "fe80:0:0:0:0:0:0:1".
    const int missing = colons < 7 ? 7 - colons : 0;
    CXString replacement;
    // Where the "::" stands decides which side of the replacement needs a colon. At the end,
    // "fe80::" must not finish with one; at the start, "::1" must not begin with one.
    if (endsWith(host, u':')) {
        replacement = CXString(u":0:0") + repeated(u":0", missing);
    } else if (host.GetLength() > 0 && host[0] == u':') {
        replacement = CXString(u"0:0:") + repeated(u"0:", missing);
    } else {
        replacement = CXString(u":0:") + repeated(u"0:", missing);
    }
    host.Replace(u"::", replacement);
}

} // namespace

unsigned int CIPAddress::GetLong(CXString text) {
    if (text.IsEmpty()) {
        return 0;
    }
    CIPAddress address(text, false);
    const win::SOCKADDR* socketAddress = address.GetSockAddr();
    if (socketAddress == nullptr) {
        return 0;
    }
    const std::optional<std::uint32_t> ipv4 = ipv4Of(socketAddress);
    if (!ipv4) {
        return 0;
    }
    return throughDottedText(*ipv4).value_or(0);
}

unsigned int CIPAddress::GetLong() {
    // Asking for the object's own text also fixes it: on a valid object, later GetAddrStr calls
    // answer this numeric text even when they ask for a name. An object that is not valid gives
    // the empty text and so 0.
    return GetLong(GetAddrStr(nullptr, win::NI_NUMERICHOST));
}

CXString CIPAddress::CreateBroadcastOrMulticast(CXString address, CXString mask) {
    if (address.IsBlank()) {
        return CXString();
    }
    CIPAddress resolvedAddress(address, false);
    const win::SOCKADDR* a = resolvedAddress.GetSockAddr();
    if (a == nullptr) {
        return CXString();
    }
    // An IPv6 address needs no mask to get its multicast answer, so a blank one is replaced to
    // pass the blank test and the resolution below.
    if (familyOf(a) == win::AF_INET6 && mask.IsBlank()) {
        mask = u"0";
    }
    if (mask.IsBlank()) {
        return CXString();
    }
    CIPAddress resolvedMask(mask, false);
    const win::SOCKADDR* m = resolvedMask.GetSockAddr();
    if (m == nullptr) {
        return CXString();
    }
    if (familyOf(a) == win::AF_INET6) {
        // Only when both sides are IPv4-mapped is there an IPv4 broadcast to compute. Other
        // pairings with an IPv6 address get the multicast address.
        return isV4Mapped(a) && isV4Mapped(m) ? broadcastOf(a, m) : CXString(u"ff02::1");
    }
    if (familyOf(a) == win::AF_INET && familyOf(m) == win::AF_INET) {
        return broadcastOf(a, m);
    }
    // Reached when an AF_INET address comes with a mask of another family.
    return CXString();
}

bool CIPAddress::GetBroadcastSweepRange(CXString& address, CXString& mask, unsigned int& first,
                                        unsigned int& last) {
    if (address.IsBlank() || mask.IsBlank()) {
        return false;
    }
    CIPAddress resolvedAddress(address, false);
    CIPAddress resolvedMask(mask, false);
    // Version 6 objects are refused even if they hold an IPv4-mapped address, which
    // CreateBroadcastOrMulticast would accept. Each false return leaves first and last untouched.
    if (resolvedAddress.GetIPVer() == IP_VERSION_6 || resolvedMask.GetIPVer() == IP_VERSION_6) {
        return false;
    }
    const win::SOCKADDR* a = resolvedAddress.GetSockAddr();
    const win::SOCKADDR* m = resolvedMask.GetSockAddr();
    if (a == nullptr || m == nullptr) {
        return false;
    }
    const std::optional<std::uint32_t> aValue = ipv4Of(a);
    const std::optional<std::uint32_t> mValue = ipv4Of(m);
    if (!aValue || !mValue) {
        return false;
    }
    first = withLastOctetMoved(*aValue & *mValue, 1);
    last = withLastOctetMoved(~*mValue | *aValue, -1);
    return true;
}

CXString CIPAddress::GetSingleIPv4HostInterface() {
    // gethostname fails until Winsock has been started, so this must come first.
    LoadWinsock2Lib();
    char host[255] = {};
    if (win::gethostname(host, sizeof host) != 0) {
        return CXString();
    }
    win::ULONG size = sizeof(win::IP_ADAPTER_INFO);
    std::vector<win::BYTE> buffer(size);
    auto* adapters = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
    // The first call offers room for one adapter. With more, it fails and puts the needed size in
    // size, and the second call fills the enlarged buffer.
    if (win::GetAdaptersInfo(adapters, &size) != 0) {
        buffer.assign(size, 0);
        // assign may have moved the storage, so the pointer has to be taken again.
        adapters = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
    }
    // Guards the case where the first call failed and left a size too small for even one record.
    if (buffer.size() < sizeof(win::IP_ADAPTER_INFO) ||
        win::GetAdaptersInfo(adapters, &size) != 0) {
        return CXString();
    }
    return CXString(adapters->IpAddressList.IpAddress.String);
}

bool CIPAddress::ValidateIPFormat(CXString text, IP_VERSION version, bool zeroLastPart) {
    if (text.IsBlank()) {
        return false;
    }
    // This branch resolves the text, so it can wait for a name server and adds to the cache. The
    // version 4 branch below looks at the text alone.
    if (version != IP_VERSION_4) {
        CIPAddress address(text, false);
        return address.GetSockAddr() != nullptr;
    }
    const std::vector<CXString> parts = text.Tokenize(u'.');
    if (parts.size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].IsEmpty()) {
            return false;
        }
        const double value = std::round(Number(parts[i], false).GetDoubleValue());
        const double lowest = (i == 0 || (i == 3 && !zeroLastPart)) ? 1.0 : 0.0;
        if (value < lowest || value > 255.0) {
            return false;
        }
    }
    return true;
}

bool CIPAddress::WrapIPv6URLIfNeeded(CXString* url) {
    if (url == nullptr || url->IsBlank()) {
        return false;
    }
    // The work is done on a lower-case copy, so the wrapped host comes out in lower case, and *url
    // stays as it was on every false return.
    CXString lower = *url;
    lower.MakeLower();
    int start = 0;
    // The offsets are the lengths of the two schemes and count from the start of the text, so the
    // scheme is expected to stand there.
    if (lower.Find(u"http://") >= 0) {
        start = 7;
    } else if (lower.Find(u"https://") >= 0) {
        start = 8;
    }
    int end = lower.Find(u'/', start);
    if (end < 0) {
        end = lower.GetLength();
    }
    CXString host = lower.Mid(start, end - start);
    if (!host.IsBlank() && host.Find(u"::") >= 0) {
        expandDoubleColon(host);
    }
    // The empty test comes first because host[0] needs a character. A host already in brackets is
    // left alone, which keeps a second call from wrapping it again.
    if (host.IsEmpty() || host.Find(u':') < 0 || host[0] == u'[') {
        return false;
    }
    host.Replace(u"%", u"%25");
    *url = CXString(u"[") + host + u"]";
    return true;
}

bool CIPAddress::ConvertIPAddressToDNS(CXString address, CXString& name) {
    // The check resolves the text and caches it, so the constructor below copies that entry. When
    // it fails, name keeps its old value.
    if (!ValidateIPFormat(address, IP_VERSION_NOT_SET, false)) {
        return false;
    }
    CIPAddress resolved(address, false);
    // NI_NAMEREQD makes the look-up fail when there is no name, instead of falling back to the
    // numeric text, so a blank result means that no name was found.
    name = resolved.GetAddrStr(nullptr, win::NI_NAMEREQD);
    return !name.IsBlank();
}

bool CIPAddress::ConvertDNSToIPAddress(CXString name, CXString& address) {
    if (name.IsBlank()) {
        return false;
    }
    // The IPv4-only form bypasses the cache, so each call makes its own look-up.
    CIPAddress resolved(name, true);
    // A failed look-up overwrites address with the empty text, unlike a blank name.
    address = resolved.GetAddrStr(nullptr, win::NI_NUMERICHOST);
    return !address.IsBlank();
}

CXString CIPAddress::TryGetFullyQualifiedDomainNameFromIpOrHostName(const CXString& addressOrName,
                                                                    bool trailingDot,
                                                                    bool& resolved) {
    CXString result;
    resolved = false;
    // A host name works here as well as an address: it is resolved forward first, and the address
    // found is then looked up in reverse.
    if (ConvertIPAddressToDNS(addressOrName, result)) {
        if (trailingDot && !endsWith(result, u'.')) {
            result += u'.';
        }
        resolved = true;
    } else {
        // The failed look-up may have emptied result, so the caller's own text is put back,
        // without the trailing dot and with resolved still false.
        result = addressOrName;
    }
    // A lone dot, whether looked up or passed in, names no host and is answered as the empty text.
    if (std::u16string_view(result, static_cast<std::size_t>(result.GetLength())) == u".") {
        result.Empty();
        resolved = false;
    }
    return result;
}
