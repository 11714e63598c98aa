/*
 * Turns host names, address texts and numbers into socket addresses through Winsock, and back into
 * text. An object holds a text, a socket address with a valid flag, and a formatted text with its
 * own flag; GetSockAddr resolves when the address is not valid, and GetAddrStr formats when no
 * text is cached. Objects are shared by copy through a process-wide map keyed by text. The
 * constructor from text and both Reset calls hold m_IPAddressResource while they resolve and use
 * the map.
 */
#include "printing/CIPAddress.h"

#include "platform/network/WinsockAddresses.h"
#include "platform/network/WinsockSockets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

CIPAddress::IP_VERSION CIPAddress::IP_VER = CIPAddress::IP_VERSION_NOT_SET;
// Constant initialisation means no start-up code later resets what BuildCacheAtLoad put here. The
// pointer is null before that call and after DeleteCacheAtUnload, and the map is then skipped.
constinit CIPAddress::CachedIPMap* CIPAddress::m_CachedIPs = nullptr;
constinit CriticalResource CIPAddress::m_IPAddressResource{CriticalResource::kBuiltAtLoad};

namespace {

constexpr int kSockaddrInSize = sizeof(win::SOCKADDR_IN);
constexpr int kSockaddrIn6Size = sizeof(win::SOCKADDR_IN6);

std::u16string_view viewOf(const CXString& text) noexcept {
    return {static_cast<const win::WCHAR*>(text), static_cast<std::size_t>(text.GetLength())};
}

win::ADDRESS_FAMILY familyOf(const win::SOCKADDR* address) noexcept {
    win::ADDRESS_FAMILY family = 0;
    std::memcpy(&family, address, sizeof family);
    return family;
}

struct AddressInfoRelease {
    void operator()(win::ADDRINFOW* list) const noexcept { win::FreeAddrInfoW(list); }
};
using AddressInfoList = std::unique_ptr<win::ADDRINFOW, AddressInfoRelease>;

// The system resolver's answers for text as a stream endpoint of any family.
AddressInfoList lookUp(const CXString& text) {
    win::ADDRINFOW hints{};
    hints.ai_family = win::AF_UNSPEC;
    hints.ai_socktype = win::SOCK_STREAM;
    win::ADDRINFOW* list = nullptr;
    // Service "0" gives the answers port 0; asking for one socket type keeps the same address from
    // being listed once per type.
    if (win::GetAddrInfoW(text, u"0", &hints, &list) != 0) {
        return nullptr;
    }
    return AddressInfoList(list);
}

// The mapped form is ten zero bytes, then FF FF, then the four IPv4 bytes that mappedText takes
// from offset 12.
bool isV4MappedBytes(const win::BYTE* bytes) noexcept {
    return std::all_of(bytes, bytes + 10, [](win::BYTE byte) { return byte == 0; }) &&
           bytes[10] == 0xFF && bytes[11] == 0xFF;
}

// GetNameInfoW into a host buffer of NI_MAXHOST units; false when it fails.
bool nameInfo(const void* address, int length, int flags, CXString& text) {
    win::WCHAR host[win::NI_MAXHOST] = {};
    if (win::GetNameInfoW(static_cast<const win::SOCKADDR*>(address), length, host, win::NI_MAXHOST,
                          nullptr, 0, flags) != 0) {
        return false;
    }
    text = CXString(host);
    return true;
}

bool dottedText(const win::BYTE* ipv4, CXString& text) {
    win::WCHAR dotted[win::INET_ADDRSTRLEN] = {};
    if (win::InetNtopW(win::AF_INET, ipv4, dotted, win::INET_ADDRSTRLEN) == nullptr) {
        return false;
    }
    text = CXString(dotted);
    return true;
}

bool mappedText(const win::SOCKADDR_IN6& in6, int flags, CXString& text) {
    if (nameInfo(&in6, kSockaddrIn6Size, flags, text)) {
        return true;
    }
    const win::BYTE* ipv4 = in6.sin6_addr.Byte + 12;
    // Numeric text can be made from the four bytes alone; a host name needs another lookup, this
    // time as a plain IPv4 address.
    if (flags == win::NI_NUMERICHOST) {
        return dottedText(ipv4, text);
    }
    win::SOCKADDR_IN in{};
    in.sin_family = win::AF_INET;
    std::memcpy(in.sin_addr.s_b, ipv4, 4);
    return nameInfo(&in, kSockaddrInSize, flags, text);
}

// The conversion table of socket addresses to text; false when it fails.
bool convert(const win::SOCKADDR* address, int flags, CXString& text) {
    const win::ADDRESS_FAMILY family = familyOf(address);
    if (family == win::AF_INET6) {
        win::SOCKADDR_IN6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        if (isV4MappedBytes(in6.sin6_addr.Byte)) {
            return mappedText(in6, flags, text);
        }
        return nameInfo(&in6, kSockaddrIn6Size, flags, text);
    }
    if (family == win::AF_INET) {
        win::SOCKADDR_IN in{};
        std::memcpy(&in, address, sizeof in);
        if (nameInfo(&in, kSockaddrInSize, flags, text)) {
            return true;
        }
        return flags == win::NI_NUMERICHOST && dottedText(in.sin_addr.s_b, text);
    }
    return false;
}

void startWinsock() noexcept {
    win::WSADATA data{};
    win::WSAStartup(win::MAKEWORD(2, 2), &data);
}

} // namespace

// Shorter texts first, then by their bytes: an order only the map sees, in
// which two texts are equivalent exactly when they are equal unit by unit.
bool CIPAddress::ExactTextOrder::operator()(const CXString& left,
                                            const CXString& right) const noexcept {
    const int leftLength = left.GetLength();
    const int rightLength = right.GetLength();
    if (leftLength != rightLength) {
        return leftLength < rightLength;
    }
    const auto bytes = static_cast<std::size_t>(leftLength) * sizeof(win::WCHAR);
    return std::memcmp(static_cast<const win::WCHAR*>(left), static_cast<const win::WCHAR*>(right),
                       bytes) < 0;
}

void CIPAddress::BuildCacheAtLoad() {
    // The lock is built before the map and deleted after it, so the map never exists without its
    // lock.
    m_IPAddressResource.BuildAtLoad();
    m_CachedIPs = new CachedIPMap();
}

void CIPAddress::DeleteCacheAtUnload() noexcept {
    delete m_CachedIPs;
    m_CachedIPs = nullptr;
    m_IPAddressResource.DeleteAtUnload();
}

CIPAddress::CIPAddress() noexcept {
    std::memset(&m_SockAddr, 0, sizeof m_SockAddr);
}

CIPAddress::CIPAddress(const CIPAddress& other) : CIPAddress() {
    copyFrom(other);
}

CIPAddress::~CIPAddress() = default;

const CIPAddress& CIPAddress::operator=(const CIPAddress& other) {
    if (this != &other) {
        copyFrom(other);
    }
    return *this;
}

// Only the bytes of the address's own family travel, and a valid copy
// formats its own text again.
void CIPAddress::copyFrom(const CIPAddress& other) {
    m_Version = other.m_Version;
    m_TextCached = other.m_TextCached;
    m_Valid = other.m_Valid;
    m_AddressText = other.m_AddressText;
    m_TextCache = other.m_TextCache;
    std::memset(&m_SockAddr, 0, sizeof m_SockAddr);
    if (m_Valid) {
        const bool v6 = familyOf(&other.m_SockAddr.any) == win::AF_INET6;
        std::memcpy(&m_SockAddr, &other.m_SockAddr, v6 ? kSockaddrIn6Size : kSockaddrInSize);
        m_TextCached = false;
    }
}

CIPAddress::CIPAddress(CXString text, bool ipv4Only) : CIPAddress() {
    // Held until the constructor ends, lookups included: a slow resolution makes other threads
    // wait, but IP_VER and the map are guarded throughout.
    const CriticalResource::Lock lock(m_IPAddressResource);
    if (text.IsBlank()) {
        text = u"0";
    }
    if (ipv4Only && viewOf(text) == u"0") {
        text = u"0.0.0.0";
    }
    if (m_CachedIPs != nullptr) {
        if (const auto found = m_CachedIPs->find(text); found != m_CachedIPs->end()) {
            copyFrom(found->second);
            return;
        }
    }
    // Must precede probeIPv6: without Winsock the test socket fails, and IP_VER would settle on
    // IPv4 for the whole process.
    startWinsock();
    probeIPv6();
    if (ipv4Only) {
        m_Version = IP_VERSION_4;
        m_AddressText = text;
        GetSockAddr();
        return;
    }
    m_Version = IP_VER == IP_VERSION_6 ? IP_VERSION_6 : IP_VERSION_4;
    if (viewOf(text) == u"0") {
        m_AddressText = m_Version == IP_VERSION_6 ? u"::" : u"0.0.0.0";
    } else {
        m_AddressText = text;
    }
    GetSockAddr();
    // Stored even when resolution failed: such a copy is not valid, so its next GetSockAddr tries
    // again. The key is the text asked for, such as "0", not the numeric text that replaced it in
    // the object.
    storeInCache(text);
}

void CIPAddress::probeIPv6() noexcept {
    if (IP_VER != IP_VERSION_NOT_SET) {
        return;
    }
    // Being able to open an IPv6 socket is the whole test, and its result is kept in IP_VER; any
    // failure counts as IPv4 only.
    const win::SOCKET probe = win::socket(win::AF_INET6, win::SOCK_STREAM, win::IPPROTO_TCP);
    if (probe == win::INVALID_SOCKET) {
        IP_VER = IP_VERSION_4;
        return;
    }
    win::closesocket(probe);
    IP_VER = IP_VERSION_6;
}

void CIPAddress::storeInCache(const CXString& key) {
    if (m_CachedIPs != nullptr) {
        // Callers hold the lock. An entry with the same key is replaced, so a Reset refreshes what
        // later objects receive.
        m_CachedIPs->insert_or_assign(key, *this);
    }
}

void CIPAddress::Reset(CXString text) {
    const CriticalResource::Lock lock(m_IPAddressResource);
    m_AddressText = viewOf(text) == u"0" ? CXString(u"0.0.0.0") : text;
    m_Valid = false;
    // Cleared before resolving, because GetAddrStr hands back cached text whatever address it is
    // given, and the resolvers would then store the old address as m_AddressText.
    m_TextCached = false;
    GetSockAddr();
    storeInCache(text);
}

void CIPAddress::Reset(unsigned int ipv4HostOrder) {
    const CriticalResource::Lock lock(m_IPAddressResource);
    // Network order puts the highest byte first: 0x01020304 becomes the bytes 1, 2, 3, 4, the
    // order dottedText expects.
    const std::uint32_t networkOrder = win::htonl(ipv4HostOrder);
    win::BYTE bytes[4];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    CXString dotted;
    if (dottedText(bytes, dotted)) {
        m_AddressText = dotted;
    }
    m_Valid = false;
    m_TextCached = false;
    GetSockAddr();
    storeInCache(m_AddressText);
}

win::SOCKADDR* CIPAddress::GetSockAddr() {
    if (m_Valid) {
        return &m_SockAddr.any;
    }
    // Set ahead of the work; the failing paths in the resolvers clear it again and return null.
    // The returned pointer is into this object, so a later Reset changes what it shows.
    m_Valid = true;
    std::memset(&m_SockAddr, 0, kSockaddrInSize);
    return m_Version == IP_VERSION_6 ? resolveAsIPv6() : resolveAsIPv4();
}

win::SOCKADDR* CIPAddress::resolveAsIPv6() {
    std::memset(&m_SockAddr, 0, sizeof m_SockAddr);
    m_SockAddr.v6.sin6_family = win::AF_INET6;
    m_SockAddr.v6.sin6_port = win::htons(0);
    const std::u16string_view text = viewOf(m_AddressText);
    // An IPv4 address with a port ("a.b.c.d:631") loses the port.
    if (std::count(text.begin(), text.end(), u':') < 2 && text.find(u'.') != text.npos) {
        if (const std::size_t colon = text.find(u':'); colon != text.npos) {
            // The assignment may replace the buffer behind the view, which is not used after this.
            // Text with two or more colons does not get here, so IPv6 addresses stay whole.
            m_AddressText = m_AddressText.Left(static_cast<int>(colon));
        }
    }
    const AddressInfoList list = lookUp(m_AddressText);
    if (list == nullptr) {
        m_Valid = false;
        return nullptr;
    }
    m_AddressText = GetAddrStr(list->ai_addr, win::NI_NUMERICHOST);
    const int family = list->ai_family;
    // Only the first answer is used. If it is IPv4, the version follows it, so that
    // GetAddresFamily and GetSizeOfSockAddr match the stored address.
    if (family == win::AF_INET) {
        m_Version = IP_VERSION_4;
    }
    return stringToAddress(family, kSockaddrIn6Size);
}

win::SOCKADDR* CIPAddress::resolveAsIPv4() {
    m_SockAddr.v4.sin_family = win::AF_INET;
    // A failed lookup is not final here: the text is still parsed as it stands, which can succeed
    // for a dotted address.
    if (const AddressInfoList list = lookUp(m_AddressText); list != nullptr) {
        m_AddressText = GetAddrStr(list->ai_addr, win::NI_NUMERICHOST);
    }
    return stringToAddress(win::AF_INET, kSockaddrInSize);
}

win::SOCKADDR* CIPAddress::stringToAddress(int family, int length) {
    CXString text = m_AddressText; // the call takes a writable text
    // The length goes in as the room available and comes back as the size written, so
    // resolveAsIPv6 can pass the IPv6 size even for an IPv4 answer.
    if (win::WSAStringToAddressW(text.GetBuffer(text.GetLength()), family, nullptr, &m_SockAddr.any,
                                 &length) != 0) {
        m_Valid = false;
        return nullptr;
    }
    return &m_SockAddr.any;
}

void CIPAddress::SetSockAddr(const win::SOCKADDR* address, bool refreshText) {
    const bool v6 = familyOf(address) == win::AF_INET6;
    std::memcpy(&m_SockAddr, address, v6 ? kSockaddrIn6Size : kSockaddrInSize);
    m_Valid = true;
    m_TextCached = false;
    if (refreshText) {
        m_AddressText = GetAddrStr(nullptr, win::NI_NUMERICHOST);
    }
}

CXString CIPAddress::GetAddrStr(const win::SOCKADDR* address, int flags) {
    // Cached text wins over both arguments, so the flags of the call that filled the cache decide
    // what later calls get until m_TextCached is cleared.
    if (m_TextCached) {
        return m_TextCache;
    }
    const bool own = address == nullptr;
    if (own && !m_Valid) {
        // The family of a failed resolution is left behind in the address,
        // which would read as 0.0.0.0 or "::": an unresolved name is no address.
        return CXString();
    }
    if (own) {
        address = &m_SockAddr.any;
        m_TextCached = true;
    }
    CXString text;
    if (!convert(address, flags, text)) {
        return CXString();
    }
    if (own) {
        m_TextCache = text;
    }
    return text;
}

CXString CIPAddress::ConvertSockaddrToStr(const win::SOCKADDR* address, int flags) {
    // This conversion uses no cached text, and it starts Winsock itself because no earlier object
    // need have done so.
    startWinsock();
    CXString text;
    return convert(address, flags, text) ? text : CXString();
}

void CIPAddress::LoadWinsock2Lib() noexcept {
    // Neither the default constructor nor Reset starts Winsock, so code that uses only those needs
    // it started first, as this does.
    startWinsock();
}

void CIPAddress::SetPort(unsigned short port) noexcept {
    // An address that has no family yet is left alone; otherwise the port is stored in network
    // order.
    const win::ADDRESS_FAMILY family = familyOf(&m_SockAddr.any);
    if (family == win::AF_INET) {
        m_SockAddr.v4.sin_port = win::htons(port);
    } else if (family == win::AF_INET6) {
        m_SockAddr.v6.sin6_port = win::htons(port);
    }
}

unsigned short CIPAddress::GetPort() const noexcept {
    const win::ADDRESS_FAMILY family = familyOf(&m_SockAddr.any);
    if (family == win::AF_INET) {
        return win::ntohs(m_SockAddr.v4.sin_port);
    }
    return family == win::AF_INET6 ? win::ntohs(m_SockAddr.v6.sin6_port) : 0;
}

int CIPAddress::GetAddresFamily() const noexcept {
    return m_Version == IP_VERSION_6 ? win::AF_INET6 : win::AF_INET;
}

int CIPAddress::GetSizeOfSockAddr() const noexcept {
    return m_Version == IP_VERSION_6 ? kSockaddrIn6Size : kSockaddrInSize;
}

bool CIPAddress::IsV4Mapped() const noexcept {
    return isV4MappedBytes(m_SockAddr.v6.sin6_addr.Byte);
}

void CIPAddress::ConvertToV4MappedAddressIfNeeded(win::SOCKADDR* address) const noexcept {
    if (familyOf(address) != win::AF_INET) {
        return;
    }
    win::SOCKADDR_IN in{};
    // Both forms are built in locals because source and target are the same memory. The result
    // takes 28 bytes against 16 for IPv4, so the caller's buffer must have room for a
    // SOCKADDR_IN6.
    std::memcpy(&in, address, sizeof in);
    win::SOCKADDR_IN6 mapped{};
    mapped.sin6_family = win::AF_INET6;
    mapped.sin6_port = in.sin_port;
    mapped.sin6_addr.Byte[10] = 0xFF;
    mapped.sin6_addr.Byte[11] = 0xFF;
    std::memcpy(mapped.sin6_addr.Byte + 12, in.sin_addr.s_b, 4);
    std::memcpy(address, &mapped, sizeof mapped);
}
