/*
 * Calls getaddrinfo and getnameinfo and translates between the system's socket structures and the
 * neutral types of the header. resolve builds a system request from Hints, then copies each usable
 * result into the caller's vector, so that no system memory outlives the call. nameOf writes an
 * Address into a system structure and returns the texts found for it. Both turn error numbers into
 * a Status, and neither keeps state between calls.
 */
#include "platform/network/SystemResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace win::SystemResolver {
namespace {

// EAI_FAIL and EAI_SYSTEM have no case and end as Failed; for EAI_SYSTEM the detail in errno is
// not passed on.
Status statusOf(int code) noexcept {
    switch (code) {
    case 0:
        return Status::Ok;
    case EAI_AGAIN:
        return Status::TryAgain;
    case EAI_BADFLAGS:
        return Status::BadFlags;
    case EAI_FAMILY:
        return Status::UnsupportedFamily;
    case EAI_MEMORY:
        return Status::OutOfMemory;
    case EAI_NODATA:
        return Status::NoData;
    case EAI_SERVICE:
        return Status::UnknownService;
    case EAI_SOCKTYPE:
        return Status::UnsupportedSocketType;
    case EAI_OVERFLOW:
        return Status::Overflow;
    case EAI_NONAME:
    case EAI_ADDRFAMILY:
        return Status::NoName;
    default:
        return Status::Failed;
    }
}

int familyNumber(Family family) noexcept {
    switch (family) {
    case Family::IPv4:
        return AF_INET;
    case Family::IPv6:
        return AF_INET6;
    default:
        return AF_UNSPEC;
    }
}

// The flags travel as booleans because their numbers differ between the systems: AI_ADDRCONFIG is
// 0x0400 among the Windows names but 0x20 in glibc.
int addressFlags(const Hints& hints) noexcept {
    return (hints.passive ? AI_PASSIVE : 0) | (hints.canonicalName ? AI_CANONNAME : 0) |
           (hints.numericHost ? AI_NUMERICHOST : 0) | (hints.numericService ? AI_NUMERICSERV : 0) |
           (hints.all ? AI_ALL : 0) | (hints.addressConfig ? AI_ADDRCONFIG : 0) |
           (hints.v4Mapped ? AI_V4MAPPED : 0);
}

int nameFlags(const NameFlags& flags) noexcept {
    return (flags.noFullyQualifiedName ? NI_NOFQDN : 0) | (flags.numericHost ? NI_NUMERICHOST : 0) |
           (flags.nameRequired ? NI_NAMEREQD : 0) | (flags.numericService ? NI_NUMERICSERV : 0) |
           (flags.datagram ? NI_DGRAM : 0);
}

// Returns false, with to unchanged, for a family other than IPv4 and IPv6, which makes resolve
// skip the entry.
bool readAddress(const sockaddr* from, Address& to) noexcept {
    if (from->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, from, sizeof in);
        to.family = Family::IPv4;
        to.port = in.sin_port;
        std::memcpy(to.bytes.data(), &in.sin_addr, 4);
        return true;
    }
    if (from->sa_family == AF_INET6) {
        sockaddr_in6 in{};
        std::memcpy(&in, from, sizeof in);
        to.family = Family::IPv6;
        to.port = in.sin6_port;
        to.flowInfo = in.sin6_flowinfo;
        to.scopeId = in.sin6_scope_id;
        std::memcpy(to.bytes.data(), &in.sin6_addr, 16);
        return true;
    }
    return false;
}

// The returned length is that of the structure written, not of the storage, since getnameinfo
// checks it against the family. Any family but IPv6 is written as IPv4.
socklen_t writeAddress(const Address& from, sockaddr_storage& to) noexcept {
    std::memset(&to, 0, sizeof to);
    if (from.family == Family::IPv6) {
        sockaddr_in6 out{};
        out.sin6_family = AF_INET6;
        out.sin6_port = from.port;
        out.sin6_flowinfo = from.flowInfo;
        out.sin6_scope_id = from.scopeId;
        std::memcpy(&out.sin6_addr, from.bytes.data(), 16);
        std::memcpy(&to, &out, sizeof out);
        return sizeof out;
    }
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = from.port;
    std::memcpy(&out.sin_addr, from.bytes.data(), 4);
    std::memcpy(&to, &out, sizeof out);
    return sizeof out;
}

struct ListRelease {
    void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};

} // namespace

Status resolve(const char* node, const char* service, const Hints& hints,
               std::vector<Entry>& entries) {
    addrinfo request{};
    request.ai_family = familyNumber(hints.family);
    request.ai_flags = addressFlags(hints);
    request.ai_socktype = hints.socketType;
    request.ai_protocol = hints.protocol;
    addrinfo* raw = nullptr;
    const int code = ::getaddrinfo(node, service, &request, &raw);
    if (code != 0) {
        return statusOf(code);
    }
    // Takes ownership only after success, when there is a list to free, and frees it even if
    // push_back throws.
    const std::unique_ptr<addrinfo, ListRelease> list(raw);
    for (const addrinfo* item = list.get(); item != nullptr; item = item->ai_next) {
        Entry entry;
        if (item->ai_addr == nullptr || !readAddress(item->ai_addr, entry.address)) {
            continue;
        }
        entry.socketType = item->ai_socktype;
        entry.protocol = item->ai_protocol;
        // getaddrinfo sets the canonical name on the first entry at most, so the flag tells an
        // absent name from an empty one.
        if (item->ai_canonname != nullptr) {
            entry.hasCanonicalName = true;
            entry.canonicalName = item->ai_canonname;
        }
        entries.push_back(std::move(entry));
    }
    return Status::Ok;
}

Status nameOf(const Address& address, const NameFlags& flags, std::string* host,
              std::string* service) {
    sockaddr_storage storage{};
    const socklen_t length = writeAddress(address, storage);
    char hostText[NI_MAXHOST] = {};
    char serviceText[NI_MAXSERV] = {};
    // A null buffer with size 0 tells getnameinfo not to produce that text.
    const int code = ::getnameinfo(
        reinterpret_cast<const sockaddr*>(&storage), length, host != nullptr ? hostText : nullptr,
        host != nullptr ? sizeof hostText : 0, service != nullptr ? serviceText : nullptr,
        service != nullptr ? sizeof serviceText : 0, nameFlags(flags));
    // Leaves host and service untouched on failure, so nameOfAddress can try again or supply its
    // own text.
    if (code != 0) {
        return statusOf(code);
    }
    if (host != nullptr) {
        *host = hostText;
    }
    if (service != nullptr) {
        *service = serviceText;
    }
    return Status::Ok;
}

} // namespace win::SystemResolver
