/*
 * Keeps a count of Winsock start-ups and turns socket addresses into text. A successful WSAStartup
 * raises the shared atomic counter and WSACleanup lowers it, failing once it is at zero;
 * WSAAddressToStringW does not consult it. WSAStartup returns its error code directly, while the
 * checks in the other two report SOCKET_ERROR and leave the code for WSAGetLastError.
 */
#include "platform/network/Winsock.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/network/AddressTexts.h"

#include <atomic>
#include <cstring>
#include <string>

namespace win {
namespace {

constexpr WORD kHighestVersion = MAKEWORD(2, 2);
std::atomic<int> gStarts{0};

int failWith(DWORD error) noexcept {
    SetLastError(error);
    return SOCKET_ERROR;
}

// Reads the bytes in memory order, so the result is the same on any host: port 8080 is stored as
// 0x1F 0x90, and 31 * 256 + 144 gives 8080.
std::uint16_t fromNetworkOrder(std::uint16_t value) noexcept {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

void appendNumber(std::string& text, unsigned value) {
    text += std::to_string(value);
}

bool addressText(const SOCKADDR* address, DWORD length, std::string& text, DWORD& error) {
    if (address->sa_family == AF_INET) {
        if (length < sizeof(SOCKADDR_IN)) {
            error = WSAEFAULT;
            return false;
        }
        SOCKADDR_IN in;
        std::memcpy(&in, address, sizeof in);
        text = AddressTexts::ipv4Text(in.sin_addr.s_b);
        if (in.sin_port != 0) {
            text += ':';
            appendNumber(text, fromNetworkOrder(in.sin_port));
        }
        return true;
    }
    if (address->sa_family == AF_INET6) {
        if (length < sizeof(SOCKADDR_IN6)) {
            error = WSAEFAULT;
            return false;
        }
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, address, sizeof in6);
        text = AddressTexts::ipv6Text(in6.sin6_addr.Byte);
        if (in6.sin6_scope_id != 0) {
            text += '%';
            appendNumber(text, in6.sin6_scope_id);
        }
        // Brackets keep the port's colon apart from those of the address: fe80::1 with scope 4 and
        // port 80 becomes "[fe80::1%4]:80", and without a port "fe80::1%4".
        if (in6.sin6_port != 0) {
            text = "[" + text + "]:";
            appendNumber(text, fromNetworkOrder(in6.sin6_port));
        }
        return true;
    }
    error = WSAEINVAL;
    return false;
}

} // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::WSAStartup);
        injected != 0) {
        return injected;
    }
    const BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
    const BYTE minor = static_cast<BYTE>(versionRequested >> 8);
    if (major == 0) {
        return static_cast<int>(WSAVERNOTSUPPORTED);
    }
    if (data == nullptr) {
        return static_cast<int>(WSAEFAULT);
    }
    *data = WSADATA{};
    // The major number is in the low byte. Requests up to 2.2 are granted as asked, so 1.1 stays
    // 1.1, while 2.3 or 3.0 is answered with 2.2.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? kHighestVersion : versionRequested;
    data->wHighVersion = kHighestVersion;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    gStarts.fetch_add(1);
    return 0;
}

int WSACleanup() noexcept {
    // The loop lowers the count only if no other thread changed it meanwhile; a failed exchange
    // reloads starts, so the zero test is repeated and the count never goes negative.
    int starts = gStarts.load();
    do {
        if (starts == 0) {
            return failWith(WSANOTINITIALISED);
        }
    } while (!gStarts.compare_exchange_weak(starts, starts - 1));
    return 0;
}

int WSAGetLastError() noexcept {
    return static_cast<int>(GetLastError());
}

int WSAAddressToStringW(SOCKADDR* address, DWORD addressLength, WSAPROTOCOL_INFOW*, LPWSTR text,
                        DWORD* length) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WSAAddressToStringW)) {
        return SOCKET_ERROR;
    }
    if (address == nullptr || length == nullptr) {
        return failWith(WSAEINVAL);
    }
    try {
        std::string ascii;
        DWORD error = 0;
        if (!addressText(address, addressLength, ascii, error)) {
            return failWith(error);
        }
        const DWORD needed = static_cast<DWORD>(ascii.size() + 1);
        // A null text serves to ask for the size: length receives the characters needed,
        // terminator included, and the call fails with WSAEFAULT.
        if (text == nullptr || *length < needed) {
            *length = needed;
            return failWith(WSAEFAULT);
        }
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            text[i] = static_cast<WCHAR>(ascii[i]);
        }
        text[ascii.size()] = u'\0';
        *length = needed;
        return 0;
    } catch (...) {
        return failWith(WSA_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
