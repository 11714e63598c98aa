/*
 * Answers Windows-style name and address lookups by translating them into the neutral terms of
 * SystemResolver and the results back into Windows layouts and error codes. GetAddrInfoW turns
 * hints and UTF-16 names into a request, resolves it and builds a linked list that the caller must
 * hand back to FreeAddrInfoW. GetNameInfoW goes the other way, from a socket address to host and
 * service texts. Both fall back to fixed answers for localhost when the system resolver fails, and
 * both return a failure code after storing it as the last error.
 */
#include "platform/network/NameResolution.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/SystemResolver.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace win {
namespace {

using SystemResolver::Family;
using SystemResolver::Status;

// One list entry and its address in one block, so FreeAddrInfoW frees each
// entry with one delete.
struct AddressEntry {
    ADDRINFOW info;
    SOCKADDR_STORAGE address;
};
// FreeAddrInfoW casts an ADDRINFOW pointer straight back to its AddressEntry, which holds only
// while info sits at offset 0.
static_assert(offsetof(AddressEntry, info) == 0);

int failWith(DWORD code) noexcept {
    SetLastError(code);
    return static_cast<int>(code);
}

DWORD errorCodeOf(Status status) noexcept {
    switch (status) {
    case Status::Ok:
        return 0;
    case Status::NoName:
        return WSAHOST_NOT_FOUND;
    case Status::TryAgain:
        return WSATRY_AGAIN;
    case Status::NoData:
        return WSANO_DATA;
    case Status::UnknownService:
        return WSATYPE_NOT_FOUND;
    case Status::UnsupportedSocketType:
        return WSAESOCKTNOSUPPORT;
    case Status::UnsupportedFamily:
        return WSAEAFNOSUPPORT;
    case Status::OutOfMemory:
        return WSA_NOT_ENOUGH_MEMORY;
    case Status::BadFlags:
        return WSAEINVAL;
    case Status::Overflow:
        return WSAEFAULT;
    default:
        return WSANO_RECOVERY;
    }
}

std::optional<Family> familyOf(int family) noexcept {
    switch (family) {
    case AF_UNSPEC:
        return Family::Unspecified;
    case AF_INET:
        return Family::IPv4;
    case AF_INET6:
        return Family::IPv6;
    default:
        return std::nullopt;
    }
}

// Takes the named bit out of flags; true when it was set.
bool takeFlag(int& flags, int bit) noexcept {
    const bool set = (flags & bit) != 0;
    flags &= ~bit;
    return set;
}

// The resolver's hints; nullopt for flags it does not know.
std::optional<SystemResolver::Hints> hintsOf(const ADDRINFOW& given) noexcept {
    SystemResolver::Hints hints;
    int flags = given.ai_flags;
    hints.passive = takeFlag(flags, AI_PASSIVE);
    hints.canonicalName = takeFlag(flags, AI_CANONNAME);
    hints.numericHost = takeFlag(flags, AI_NUMERICHOST);
    hints.numericService = takeFlag(flags, AI_NUMERICSERV);
    hints.all = takeFlag(flags, AI_ALL);
    hints.addressConfig = takeFlag(flags, AI_ADDRCONFIG);
    hints.v4Mapped = takeFlag(flags, AI_V4MAPPED);
    // Each takeFlag has cleared its bit, so what remains is unknown. 0x06 loses 0x02 and 0x04 and
    // ends at 0; 0x16 keeps 0x10 and is refused.
    if (flags != 0) {
        return std::nullopt;
    }
    hints.socketType = given.ai_socktype;
    hints.protocol = given.ai_protocol;
    return hints;
}

std::optional<SystemResolver::NameFlags> nameFlagsOf(int flags) noexcept {
    SystemResolver::NameFlags names;
    names.noFullyQualifiedName = takeFlag(flags, NI_NOFQDN);
    names.numericHost = takeFlag(flags, NI_NUMERICHOST);
    names.nameRequired = takeFlag(flags, NI_NAMEREQD);
    names.numericService = takeFlag(flags, NI_NUMERICSERV);
    names.datagram = takeFlag(flags, NI_DGRAM);
    if (flags != 0) {
        return std::nullopt;
    }
    return names;
}

// UTF-16 to UTF-8 in two passes, the first asking only for the size. The text must be non-null and
// zero-terminated, as length -1 makes the conversion look for the end.
std::string narrow(LPCWSTR text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), needed, nullptr, nullptr);
    // The count includes the terminator: "abc" needs 4 bytes and is cut back to 3, so size()
    // matches the text for isLocalhost.
    bytes.resize(static_cast<std::size_t>(needed - 1));
    return bytes;
}

// The reverse of narrow, but with an explicit length, so the count has no terminator and nothing
// is trimmed. Empty input returns early because MultiByteToWideChar treats a length of 0 as an
// error.
std::u16string widen(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), needed);
    return text;
}

// Writes the address in the Windows layout and returns the length used, 28 for IPv6 and 16
// otherwise; the rest of the 128 bytes stays zero. Port and address bytes are copied unchanged,
// being in network order on both sides.
std::size_t writeWindowsAddress(const SystemResolver::Address& from, SOCKADDR_STORAGE& to) {
    std::memset(&to, 0, sizeof to);
    if (from.family == Family::IPv6) {
        SOCKADDR_IN6 out{};
        out.sin6_family = AF_INET6;
        out.sin6_port = from.port;
        out.sin6_flowinfo = from.flowInfo;
        std::memcpy(out.sin6_addr.Byte, from.bytes.data(), 16);
        out.sin6_scope_id = from.scopeId;
        std::memcpy(&to, &out, sizeof out);
        return sizeof out;
    }
    SOCKADDR_IN out{};
    out.sin_family = AF_INET;
    out.sin_port = from.port;
    std::memcpy(out.sin_addr.s_b, from.bytes.data(), 4);
    std::memcpy(&to, &out, sizeof out);
    return sizeof out;
}

// The resolver's address of a Windows socket address; nullopt when the length
// is too small for its family.
std::optional<SystemResolver::Address> readWindowsAddress(const SOCKADDR& address,
                                                          int addressLength) {
    SystemResolver::Address out;
    // A longer buffer is accepted, a shorter one is not: AF_INET needs at least 16 bytes, AF_INET6
    // 28. The copy into a local structure avoids reading the caller's memory through a type it may
    // not be aligned for.
    if (address.sa_family == AF_INET && addressLength >= static_cast<int>(sizeof(SOCKADDR_IN))) {
        SOCKADDR_IN in{};
        std::memcpy(&in, &address, sizeof in);
        out.family = Family::IPv4;
        out.port = in.sin_port;
        std::memcpy(out.bytes.data(), in.sin_addr.s_b, 4);
        return out;
    }
    if (address.sa_family == AF_INET6 && addressLength >= static_cast<int>(sizeof(SOCKADDR_IN6))) {
        SOCKADDR_IN6 in{};
        std::memcpy(&in, &address, sizeof in);
        out.family = Family::IPv6;
        out.port = in.sin6_port;
        out.flowInfo = in.sin6_flowinfo;
        out.scopeId = in.sin6_scope_id;
        std::memcpy(out.bytes.data(), in.sin6_addr.Byte, 16);
        return out;
    }
    return std::nullopt;
}

WCHAR* copyOfText(const std::string& bytes) {
    const std::u16string text = widen(bytes);
    auto* copy = new WCHAR[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    return copy;
}

// Builds the list in the order of entries; no entries give a null head. If an allocation throws,
// the part built so far is released before the exception goes on to GetAddrInfoW.
ADDRINFOW* windowsListOf(const std::vector<SystemResolver::Entry>& entries) {
    ADDRINFOW* head = nullptr;
    ADDRINFOW** tail = &head;
    try {
        for (const SystemResolver::Entry& item : entries) {
            // The braces zero the entry, so ai_next and ai_canonname are null until set and
            // FreeAddrInfoW can run over a half-filled entry.
            auto* entry = new AddressEntry{};
            entry->info.ai_addrlen = writeWindowsAddress(item.address, entry->address);
            entry->info.ai_family = entry->address.ss_family;
            entry->info.ai_socktype = item.socketType;
            entry->info.ai_protocol = item.protocol;
            entry->info.ai_addr = reinterpret_cast<SOCKADDR*>(&entry->address);
            *tail = &entry->info;
            // The entry is linked before its name is copied, so that if copyOfText throws, the
            // catch block still reaches and frees it.
            tail = &entry->info.ai_next;
            if (item.hasCanonicalName) {
                entry->info.ai_canonname = copyOfText(item.canonicalName);
            }
        }
    } catch (...) {
        FreeAddrInfoW(head);
        throw;
    }
    return head;
}

// Compares without regard to ASCII case, so "LocalHost" matches; "localhost." has 10 characters
// instead of 9 and does not.
bool isLocalhost(const std::string& node) noexcept {
    static constexpr char kName[] = "localhost";
    return node.size() == sizeof kName - 1 &&
           std::equal(node.begin(), node.end(), kName, [](char given, char expected) {
               return (given >= 'A' && given <= 'Z' ? given - 'A' + 'a' : given) == expected;
           });
}

// Windows answers "localhost" itself, without a hosts file or a name server; a
// minimal Linux system may have neither, so the loopback addresses are
// resolved as numbers when the system resolver does not know the name.
Status resolveLocalhost(const char* service, SystemResolver::Hints hints,
                        std::vector<SystemResolver::Entry>& entries) {
    // hints is a copy, so the caller's request keeps its own value. With the flag set the
    // addresses are only parsed and no name server is asked.
    hints.numericHost = true;
    Status status = Status::NoName;
    // An unspecified family tries both, IPv4 first, and one success is enough; a failed IPv6 try
    // leaves the IPv4 outcome standing, or NoName when IPv4 was not wanted.
    if (hints.family != Family::IPv6) {
        status = SystemResolver::resolve("127.0.0.1", service, hints, entries);
    }
    if (hints.family != Family::IPv4) {
        std::vector<SystemResolver::Entry> v6;
        const Status v6Status = SystemResolver::resolve("::1", service, hints, v6);
        if (v6Status == Status::Ok) {
            entries.insert(entries.end(), v6.begin(), v6.end());
            status = Status::Ok;
        }
    }
    return status;
}

// Windows names 127.0.0.1 and ::1 itself, as it resolves "localhost" itself;
// a minimal Linux system without a hosts file has no name for them.
bool isLoopbackAddress(const SystemResolver::Address& address) noexcept {
    if (address.family == Family::IPv4) {
        return address.bytes[0] == 127 && address.bytes[1] == 0 && address.bytes[2] == 0 &&
               address.bytes[3] == 1;
    }
    constexpr std::array<std::uint8_t, 16> kIPv6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 1};
    return address.bytes == kIPv6Loopback;
}

// The host and service texts of an address, the loopback addresses named
// "localhost" where the system resolver knows no name for them.
Status nameOfAddress(const SystemResolver::Address& address, const SystemResolver::NameFlags& names,
                     std::string* host, std::string* service) {
    if (host == nullptr || names.numericHost || !isLoopbackAddress(address)) {
        return SystemResolver::nameOf(address, names, host, service);
    }
    // Without this flag the resolver would return the numeric text as a success when it finds no
    // name, and the fallback below could not tell.
    SystemResolver::NameFlags nameRequired = names;
    nameRequired.nameRequired = true;
    // Any failure to find a name (none known, or a name server that cannot be
    // reached) leaves the name Windows gives them itself.
    if (SystemResolver::nameOf(address, nameRequired, host, service) == Status::Ok) {
        return Status::Ok;
    }
    *host = "localhost";
    // The failed call wrote neither text, so the service is looked up again alone, with the
    // caller's own flags.
    return service == nullptr ? Status::Ok
                              : SystemResolver::nameOf(address, names, nullptr, service);
}

// Widens a resolver text into the caller's buffer; false when it does not fit.
bool storeText(const std::string& bytes, WCHAR* buffer, DWORD size) {
    const std::u16string text = widen(bytes);
    if (text.size() + 1 > size) {
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return true;
}

// Windows writes the zone of a numeric IPv6 text as its number ("fe80::1%4");
// Linux writes the interface's name ("fe80::1%eth0") where it has one.
void writeScopeAsNumber(const SystemResolver::Address& address, std::string& hostText) {
    const std::size_t percent = hostText.find('%');
    if (address.family == Family::IPv6 && address.scopeId != 0 && percent != std::string::npos) {
        // For "fe80::1%eth0" with scope 4, percent is 7, the first 8 characters are kept and "4"
        // is appended.
        hostText = hostText.substr(0, percent + 1) + std::to_string(address.scopeId);
    }
}

} // namespace

int GetAddrInfoW(LPCWSTR nodeName, LPCWSTR serviceName, const ADDRINFOW* hints,
                 ADDRINFOW** result) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::GetAddrInfoW);
        injected != 0) {
        if (result != nullptr) {
            *result = nullptr;
        }
        return failWith(injected);
    }
    if (result == nullptr) {
        return failWith(WSAEINVAL);
    }
    *result = nullptr;
    if (nodeName == nullptr && serviceName == nullptr) {
        return failWith(WSAHOST_NOT_FOUND);
    }
    SystemResolver::Hints request;
    if (hints != nullptr) {
        const std::optional<Family> family = familyOf(hints->ai_family);
        if (!family) {
            return failWith(WSAEAFNOSUPPORT);
        }
        const std::optional<SystemResolver::Hints> given = hintsOf(*hints);
        if (!given) {
            return failWith(WSAEINVAL);
        }
        // This replaces the whole request, so family must be set after it.
        request = *given;
        request.family = *family;
    }
    try {
        const std::string node = nodeName != nullptr ? narrow(nodeName) : std::string();
        const std::string service = serviceName != nullptr ? narrow(serviceName) : std::string();
        std::vector<SystemResolver::Entry> entries;
        // A null name and an empty one both narrow to an empty string, so the original pointer
        // decides whether the resolver gets null.
        const char* serviceText = serviceName != nullptr ? service.c_str() : nullptr;
        Status status = SystemResolver::resolve(nodeName != nullptr ? node.c_str() : nullptr,
                                                serviceText, request, entries);
        // A caller asking for numeric hosts must not have a name resolved, so the fallback is
        // skipped then; a null nodeName leaves node empty and never matches.
        if (status != Status::Ok && !request.numericHost && isLocalhost(node)) {
            entries.clear();
            status = resolveLocalhost(serviceText, request, entries);
        }
        if (status != Status::Ok) {
            return failWith(errorCodeOf(status));
        }
        // resolve skips entries of unsupported families and can report Ok with none left; a return
        // of 0 thus comes with at least one entry.
        if (entries.empty()) {
            return failWith(WSANO_DATA);
        }
        *result = windowsListOf(entries);
        return 0;
    } catch (const std::bad_alloc&) {
        return failWith(WSA_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return failWith(WSANO_RECOVERY);
    }
}

// Accepts null. Takes only lists made by windowsListOf, since it deletes each node as an
// AddressEntry and each name as an array.
void FreeAddrInfoW(ADDRINFOW* list) noexcept {
    while (list != nullptr) {
        ADDRINFOW* next = list->ai_next;
        delete[] list->ai_canonname;
        delete reinterpret_cast<AddressEntry*>(list);
        list = next;
    }
}

int GetNameInfoW(const SOCKADDR* address, int addressLength, WCHAR* host, DWORD hostSize,
                 WCHAR* service, DWORD serviceSize, int flags) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::GetNameInfoW);
        injected != 0) {
        return failWith(injected);
    }
    // The family field, 2 bytes, must be present before it is read. sizeof is cast to int so that
    // a negative length fails too instead of being compared as a huge unsigned value.
    if (address == nullptr || addressLength < static_cast<int>(sizeof(ADDRESS_FAMILY))) {
        return failWith(WSAEFAULT);
    }
    // Settled first so that a nullopt from readWindowsAddress can only mean a length too short:
    // AF_INET with 10 bytes gets WSAEFAULT, not WSAEAFNOSUPPORT.
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) {
        return failWith(WSAEAFNOSUPPORT);
    }
    try {
        const std::optional<SystemResolver::Address> resolverAddress =
            readWindowsAddress(*address, addressLength);
        if (!resolverAddress) {
            return failWith(WSAEFAULT);
        }
        const std::optional<SystemResolver::NameFlags> names = nameFlagsOf(flags);
        if (!names) {
            return failWith(WSAEINVAL);
        }
        const bool wantHost = host != nullptr && hostSize > 0;
        const bool wantService = service != nullptr && serviceSize > 0;
        if (!wantHost && !wantService) {
            return failWith(WSAHOST_NOT_FOUND);
        }
        std::string hostText;
        std::string serviceText;
        const Status status =
            nameOfAddress(*resolverAddress, *names, wantHost ? &hostText : nullptr,
                          wantService ? &serviceText : nullptr);
        if (status != Status::Ok) {
            return failWith(errorCodeOf(status));
        }
        if (wantHost) {
            writeScopeAsNumber(*resolverAddress, hostText);
        }
        // The host is stored first, so it may already be in its buffer when the service text turns
        // out not to fit.
        if ((wantHost && !storeText(hostText, host, hostSize)) ||
            (wantService && !storeText(serviceText, service, serviceSize))) {
            return failWith(WSAEFAULT);
        }
        return 0;
    } catch (...) {
        return failWith(WSA_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
