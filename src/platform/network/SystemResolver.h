// The system resolver (getaddrinfo, getnameinfo) in neutral terms, beneath the
// stand-in's Winsock names. It is kept apart because the system's socket
// headers define AF_INET, AI_PASSIVE, NI_NUMERICHOST and their kin as macros,
// which cannot share a translation unit with the Windows names of the same
// spelling.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace win::SystemResolver {

enum class Family { Unspecified, IPv4, IPv6 };

enum class Status {
    Ok,
    NoName,
    TryAgain,
    Failed,
    NoData,
    UnknownService,
    UnsupportedSocketType,
    UnsupportedFamily,
    OutOfMemory,
    BadFlags,
    Overflow,
};

struct Hints {
    Family family = Family::Unspecified;
    int socketType = 0; // same numbers on both systems (stream 1, datagram 2, raw 3)
    int protocol = 0;   // IANA numbers
    bool passive = false;
    bool canonicalName = false;
    bool numericHost = false;
    bool numericService = false;
    bool all = false;
    bool addressConfig = false;
    bool v4Mapped = false;
};

// One socket address. Port and address bytes are in network order.
struct Address {
    Family family = Family::IPv4;
    std::uint16_t port = 0;
    std::uint32_t flowInfo = 0;
    std::uint32_t scopeId = 0;
    std::array<std::uint8_t, 16> bytes{}; // IPv4 uses the first four
};

struct Entry {
    Address address;
    int socketType = 0;
    int protocol = 0;
    bool hasCanonicalName = false;
    std::string canonicalName; // UTF-8
};

struct NameFlags {
    bool noFullyQualifiedName = false;
    bool numericHost = false;
    bool nameRequired = false;
    bool numericService = false;
    bool datagram = false;
};

// node and service may be null (not both). Entries of other families are skipped.
Status resolve(const char* node, const char* service, const Hints& hints,
               std::vector<Entry>& entries);

// host and/or service text of an address; a null out-pointer is not asked for.
Status nameOf(const Address& address, const NameFlags& flags, std::string* host,
              std::string* service);

} // namespace win::SystemResolver
