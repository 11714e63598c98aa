// CIPAddress: an IPv4 or IPv6 socket address together with the text it was
// built from, as the driver family addresses its devices. Texts (host names
// and address texts) are resolved through Winsock once per process: every
// resolution is kept in a process-wide cache by the text it was asked for,
// and later objects built from the same text are copies of that entry.
//
// The cache's lock is held over the resolution itself, so resolutions of
// new texts run one at a time across the process and a slow name server
// holds up every other resolving constructor until it answers. Entries are
// never evicted: a failed resolution is cached too (its copies try again on
// their first GetSockAddr), and the cache grows with every distinct text for
// the life of the process.
//
// One object is used by one thread at a time. Nothing here raises for a bad
// or unresolvable address: resolution failures leave the object invalid and
// GetSockAddr answers null; conversions that fail give the empty text; the
// services answer 0, false or the empty text.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/NameResolution.h"
#include "text/CXString.h"
#include "text/CriticalResource.h"

#include <cstdint>
#include <map>

class KELVO_API CIPAddress {
public:
    enum IP_VERSION : std::int32_t {
        IP_VERSION_NOT_SET = 0,
        IP_VERSION_4 = 1,
        IP_VERSION_6 = 2,
    };

    // Whether this machine can open an IPv6 socket: not probed yet (until the
    // first resolving constructor that misses the cache), 4 (no) or 6 (yes).
    static IP_VERSION IP_VER;

    CIPAddress() noexcept;
    CIPAddress(const CIPAddress& other);
    // Resolves text (a blank text is the unspecified address) and caches the
    // result by text; with ipv4Only the address is IPv4 and nothing is cached.
    CIPAddress(CXString text, bool ipv4Only);
    const CIPAddress& operator=(const CIPAddress& other);
    ~CIPAddress();

    // Resolves the object again from text ("0" is 0.0.0.0) and overwrites the
    // cache entry of text; the version is kept.
    void Reset(CXString text);
    // The same for the dotted text of an IPv4 address in host order.
    void Reset(unsigned int ipv4HostOrder);

    // The socket address (16 bytes of IPv4, 28 of IPv6), resolved first when
    // the object is not valid; null when it cannot be resolved.
    win::SOCKADDR* GetSockAddr();
    // Takes 16 bytes of address, or 28 of AF_INET6; with refreshText the
    // address text becomes the numeric text of the new address.
    void SetSockAddr(const win::SOCKADDR* address, bool refreshText);
    // The text of address (null: the object's own, then kept and answered from
    // then on, whatever the arguments) with GetNameInfoW flags. The own text
    // of an object that is not valid is empty, and is not kept.
    CXString GetAddrStr(const win::SOCKADDR* address, int flags);

    void SetPort(unsigned short port) noexcept;
    unsigned short GetPort() const noexcept;
    // AF_INET6 (23) for version 6, else AF_INET.
    int GetAddresFamily() const noexcept;
    IP_VERSION GetIPVer() const noexcept { return m_Version; }
    int GetSizeOfSockAddr() const noexcept;
    // The address bytes read as IPv6 are ::ffff:a.b.c.d (the family unlooked at).
    bool IsV4Mapped() const noexcept;
    // Rewrites an AF_INET address in place as its IPv4-mapped AF_INET6 form;
    // address must have room for 28 bytes. Other families are left alone.
    void ConvertToV4MappedAddressIfNeeded(win::SOCKADDR* address) const noexcept;

    // The text of a socket address (no cache).
    static CXString ConvertSockaddrToStr(const win::SOCKADDR* address, int flags);
    static void LoadWinsock2Lib() noexcept;

    // The IPv4 address of text as its network-order bytes read as one 32-bit
    // integer (on x64 the first octet is the lowest byte); 0 when none.
    static unsigned int GetLong(CXString text);
    unsigned int GetLong();
    // (NOT mask) OR address of IPv4 texts; "ff02::1" for an IPv6 address.
    static CXString CreateBroadcastOrMulticast(CXString address, CXString mask);
    // The first and last host of the IPv4 network (in GetLong's form); each
    // last octet is moved by one without carry into the next.
    static bool GetBroadcastSweepRange(CXString& address, CXString& mask, unsigned int& first,
                                       unsigned int& last);
    // The first IPv4 address of the first non-loopback adapter; empty when none.
    static CXString GetSingleIPv4HostInterface();
    // Version 4: four decimal parts, 1-255.0-255.0-255.1-255 (the last may be
    // 0 with zeroLastPart); any other version: whatever resolves.
    static bool ValidateIPFormat(CXString text, IP_VERSION version, bool zeroLastPart);
    // Replaces a URL whose host is an IPv6 address with "[host]", its "::"
    // written out and "%" written "%25"; the scheme and path are not kept.
    static bool WrapIPv6URLIfNeeded(CXString* url);
    // Reverse lookup: true when the address has a name.
    static bool ConvertIPAddressToDNS(CXString address, CXString& name);
    // Forward lookup to the numeric text of an IPv4 address; false, the
    // address untouched, for a blank name.
    static bool ConvertDNSToIPAddress(CXString name, CXString& address);
    static CXString TryGetFullyQualifiedDomainNameFromIpOrHostName(const CXString& addressOrName,
                                                                   bool trailingDot,
                                                                   bool& resolved);

    // ICMP echo to the address, up to attempts times, each waiting timeoutMs.
    // An IPv4 reply counts when it comes from the address (and from the
    // expected responder, when one is named).
    bool Ping(win::DWORD timeoutMs, int attempts, CXString expectedResponder);

    // Called only by the library's load order.
    static void BuildCacheAtLoad();
    static void DeleteCacheAtUnload() noexcept;

private:
    struct ExactTextOrder {
        bool operator()(const CXString& left, const CXString& right) const noexcept;
    };
    using CachedIPMap = std::map<CXString, CIPAddress, ExactTextOrder>;

    union SocketAddress {
        win::SOCKADDR any;
        win::SOCKADDR_IN v4;
        win::SOCKADDR_IN6 v6;
    };
    static_assert(sizeof(SocketAddress) == 28);

    void copyFrom(const CIPAddress& other);
    void probeIPv6() noexcept;
    void storeInCache(const CXString& key);
    win::SOCKADDR* resolveAsIPv6();
    win::SOCKADDR* resolveAsIPv4();
    win::SOCKADDR* stringToAddress(int family, int length);
    void clearToDefault() noexcept;

    CXString m_AddressText;
    SocketAddress m_SockAddr;
    bool m_Valid = false;
    CXString m_TextCache;
    bool m_TextCached = false;
    IP_VERSION m_Version = IP_VERSION_NOT_SET;

    static CachedIPMap* m_CachedIPs;
    static CriticalResource m_IPAddressResource;
};
