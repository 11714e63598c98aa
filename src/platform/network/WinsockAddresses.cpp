/*
 * Converts between socket addresses and their UTF-16 texts, answering with Winsock's return values
 * and error codes. WSAStringToAddressW narrows the text to ASCII, splits it into host and port,
 * has SystemResolver read the host as a number and writes the result out as a SOCKADDR_IN or
 * SOCKADDR_IN6. InetNtopW and InetPtonW handle the bare address without a port, through
 * AddressTexts and LinuxSockets. The public functions ask the fault hook first, then check their
 * arguments, and turn an exception into WSA_NOT_ENOUGH_MEMORY because they are noexcept.
 */
#include "platform/network/WinsockAddresses.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/AddressTexts.h"
#include "platform/network/LinuxSockets.h"
#include "platform/network/SystemResolver.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace win {
namespace {

using SystemResolver::Family;

int failWith(DWORD error) noexcept {
    SetLastError(error);
    return SOCKET_ERROR;
}

// Address texts are ASCII; any other unit makes the text no address.
std::optional<std::string> asciiOf(LPCWSTR text) {
    std::string ascii;
    for (; *text != u'\0'; ++text) {
        if (*text >= 0x80) {
            return std::nullopt;
        }
        ascii += static_cast<char>(*text);
    }
    return ascii;
}

// The port comes back in network byte order, ready for sin_port: "80" is 0x0050 and is returned as
// 0x5000.
std::optional<std::uint16_t> portOf(const std::string& digits) {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto read = std::from_chars(digits.data(), end, value);
    // from_chars stops at the first character that is no digit without calling it an error, so the
    // end is compared too: "80x" stops at the x and is refused. "70000" fits an unsigned but not a
    // port, hence the last test.
    if (digits.empty() || read.ec != std::errc() || read.ptr != end || value > 0xFFFF) {
        return std::nullopt;
    }
    return htons(static_cast<std::uint16_t>(value));
}

std::optional<SystemResolver::Address> numericAddress(const std::string& host, Family family) {
    SystemResolver::Hints hints;
    hints.family = family;
    hints.numericHost = true;
    std::vector<SystemResolver::Entry> entries;
    // An empty host, as in ":80" or "[]", is refused before the resolver is asked.
    if (host.empty() ||
        SystemResolver::resolve(host.c_str(), nullptr, hints, entries) !=
            SystemResolver::Status::Ok ||
        entries.empty() || entries.front().address.family != family) {
        return std::nullopt;
    }
    return entries.front().address;
}

// host[:port] of IPv4; host, [host] or [host]:port of IPv6.
std::optional<SystemResolver::Address> parseSocketAddress(const std::string& text, Family family) {
    // An IPv6 text without brackets stays all host, since a port's colon could not be told from
    // the address's own: "fe80::1:80" is an address without a port.
    std::string host = text;
    std::string port;
    bool hasPort = false;
    if (family == Family::IPv4) {
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
        }
    } else if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        // For "[::1]:80" the bracket closes at index 4, so the host is the 3 characters from index
        // 1, "::1", and the rest is ":80".
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
            hasPort = true;
        }
    }
    std::optional<SystemResolver::Address> address = numericAddress(host, family);
    if (address && hasPort) {
        const std::optional<std::uint16_t> number = portOf(port);
        if (!number) {
            return std::nullopt;
        }
        address->port = *number;
    }
    return address;
}

// The caller must have checked that the buffer holds the family's record. The record is built in a
// zeroed local and copied bytewise, so unused fields end up 0 and the target needs no alignment.
void writeAddress(const SystemResolver::Address& from, SOCKADDR* to) {
    if (from.family == Family::IPv6) {
        SOCKADDR_IN6 out{};
        out.sin6_family = AF_INET6;
        out.sin6_port = from.port;
        out.sin6_scope_id = from.scopeId;
        std::memcpy(out.sin6_addr.Byte, from.bytes.data(), 16);
        std::memcpy(to, &out, sizeof out);
        return;
    }
    SOCKADDR_IN out{};
    out.sin_family = AF_INET;
    out.sin_port = from.port;
    std::memcpy(out.sin_addr.s_b, from.bytes.data(), 4);
    std::memcpy(to, &out, sizeof out);
}

} // namespace

int WSAStringToAddressW(LPWSTR text, INT family, WSAPROTOCOL_INFOW*, SOCKADDR* address,
                        INT* length) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WSAStringToAddressW)) {
        return SOCKET_ERROR;
    }
    if (text == nullptr || address == nullptr || length == nullptr ||
        (family != AF_INET && family != AF_INET6)) {
        return failWith(WSAEINVAL);
    }
    const Family wanted = family == AF_INET6 ? Family::IPv6 : Family::IPv4;
    const INT needed =
        static_cast<INT>(wanted == Family::IPv6 ? sizeof(SOCKADDR_IN6) : sizeof(SOCKADDR_IN));
    // Both sides are signed, so a negative length counts as too small as well.
    if (*length < needed) {
        *length = needed;
        return failWith(WSAEFAULT);
    }
    try {
        const std::optional<std::string> ascii = asciiOf(text);
        const std::optional<SystemResolver::Address> parsed =
            ascii ? parseSocketAddress(*ascii, wanted) : std::nullopt;
        // Both a non-ASCII text and one that does not parse arrive here as nullopt; the caller's
        // address has not been written yet.
        if (!parsed) {
            return failWith(WSAEINVAL);
        }
        writeAddress(*parsed, address);
        *length = needed;
        return 0;
    } catch (...) {
        return failWith(WSA_NOT_ENOUGH_MEMORY);
    }
}

LPCWSTR InetNtopW(INT family, const void* address, LPWSTR buffer, std::size_t size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::InetNtopW)) {
        return nullptr;
    }
    if (family != AF_INET && family != AF_INET6) {
        SetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (address == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        const auto* bytes = static_cast<const BYTE*>(address);
        const std::string text =
            family == AF_INET ? AddressTexts::ipv4Text(bytes) : AddressTexts::ipv6Text(bytes);
        if (text.size() + 1 > size) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = u'\0';
        return buffer;
    } catch (...) {
        SetLastError(WSA_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

INT InetPtonW(INT family, LPCWSTR text, void* address) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::InetPtonW)) {
        return -1;
    }
    if (family != AF_INET && family != AF_INET6) {
        SetLastError(WSAEAFNOSUPPORT);
        return -1;
    }
    if (text == nullptr || address == nullptr) {
        SetLastError(WSAEFAULT);
        return -1;
    }
    try {
        const Family wanted = family == AF_INET6 ? Family::IPv6 : Family::IPv4;
        const std::optional<std::string> ascii = asciiOf(text);
        std::array<std::uint8_t, 16> bytes{};
        // A text that is no address answers 0 and not -1, so callers can tell bad input from a bad
        // call; address keeps its old content.
        if (!ascii || !LinuxSockets::parseNumeric(wanted, ascii->c_str(), bytes)) {
            SetLastError(WSAEINVAL);
            return 0;
        }
        // The local array has room for either family; IPv4 fills an IN_ADDR of 4 bytes, so no more
        // than that may be copied.
        std::memcpy(address, bytes.data(), wanted == Family::IPv6 ? 16 : 4);
        return 1;
    } catch (...) {
        SetLastError(WSA_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

} // namespace win
