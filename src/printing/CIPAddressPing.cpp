// ICMP echo to a CIPAddress. A send refused with access denied (the echo
// could not leave this machine) tells nothing of the device, so it ends the
// ping as unreachable rather than reachable.
#include "printing/CIPAddress.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/network/IcmpEcho.h"

#include <array>
#include <cstring>
#include <optional>

namespace {

// The same size serves both address families. The buffer has to take the reply record and the 17
// echoed request bytes, with some room for ICMP error data, or the send fails however healthy the
// device is.
constexpr std::size_t kReplyBufferSize = 165;
constexpr char kRequestData[] = "Kelvo Driver Ping";
// The array holds 18 bytes with its terminating zero, so 17 are sent.
constexpr std::uint16_t kRequestSize = sizeof kRequestData - 1; // without the terminating zero
constexpr win::BYTE kHopLimit = 255;

// Closes the echo handle on every way out.
class EchoHandle {
public:
    explicit EchoHandle(win::HANDLE handle) noexcept : handle_(handle) {}
    ~EchoHandle() {
        if (isOpen()) {
            win::IcmpCloseHandle(handle_);
        }
    }
    // A copy would close the same handle a second time in its destructor.
    EchoHandle(const EchoHandle&) = delete;
    EchoHandle& operator=(const EchoHandle&) = delete;

    // The ICMP create calls report failure as INVALID_HANDLE_VALUE rather than null, so a null
    // test would let a failed open through.
    bool isOpen() const noexcept { return handle_ != win::INVALID_HANDLE_VALUE; }
    win::HANDLE get() const noexcept { return handle_; }

private:
    win::HANDLE handle_;
};

// What one failed echo means for the attempts left.
enum class AfterFailure { TryAgain, GiveUp };

// Reads the thread's last error, so it must run directly after the failed send, before another
// system call can overwrite it. A timeout leads to TryAgain.
AfterFailure afterFailure() noexcept {
    return win::GetLastError() == win::ERROR_ACCESS_DENIED ? AfterFailure::GiveUp
                                                           : AfterFailure::TryAgain;
}

void* requestData() noexcept {
    return const_cast<char*>(kRequestData); // the call only reads it
}

bool pingIPv6(const win::SOCKADDR* address, win::DWORD timeoutMs, int attempts) {
    const EchoHandle echo(win::Icmp6CreateFile());
    if (!echo.isOpen()) {
        return false;
    }
    std::array<win::BYTE, kReplyBufferSize> reply{};
    win::SOCKADDR_IN6 source{};
    source.sin6_family = win::AF_INET6;
    win::SOCKADDR_IN6 destination{};
    // Reads 28 bytes, so address must point to the IPv6 form.
    std::memcpy(&destination, address, sizeof destination);
    win::IP_OPTION_INFORMATION options{};
    options.Ttl = kHopLimit;
    // Zero or negative attempts send nothing and answer false.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // With no event and no completion routine the call is synchronous: it blocks for up to
        // timeoutMs, so the loop can take attempts times that long.
        if (win::Icmp6SendEcho2(echo.get(), nullptr, nullptr, nullptr, &source, &destination,
                                requestData(), kRequestSize, &options, reply.data(),
                                static_cast<win::DWORD>(reply.size()), timeoutMs) != 0) {
            return true;
        }
        if (afterFailure() == AfterFailure::GiveUp) {
            return false;
        }
    }
    return false;
}

// The IPv4 address of a resolved responder (its sin_addr, or the IPv4 part
// of an IPv4-mapped address).
std::optional<win::IPAddr> responderAddress(CXString responder) {
    CIPAddress resolved(responder, false);
    const win::SOCKADDR* address = resolved.GetSockAddr();
    if (address == nullptr) {
        return std::nullopt;
    }
    // The family field sits at the same offset in both forms, so it can be read through
    // sin6_family even when just 16 bytes were copied.
    win::SOCKADDR_IN6 any{};
    std::memcpy(&any, address,
                address->sa_family == win::AF_INET6 ? sizeof(win::SOCKADDR_IN6)
                                                    : sizeof(win::SOCKADDR_IN));
    win::IPAddr value = 0;
    if (any.sin6_family == win::AF_INET) {
        win::SOCKADDR_IN in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(&value, in.sin_addr.s_b, 4);
        return value;
    }
    // IsV4Mapped ignores the family, so the AF_INET case has to be answered before this test.
    if (resolved.IsV4Mapped()) {
        std::memcpy(&value, any.sin6_addr.Byte + 12, 4);
        return value;
    }
    return std::nullopt;
}

bool pingIPv4(const win::SOCKADDR* address, win::DWORD timeoutMs, int attempts,
              const CXString& expectedResponder) {
    const EchoHandle echo(win::IcmpCreateFile());
    if (!echo.isOpen()) {
        return false;
    }
    // The system writes an ICMP_ECHO_REPLY at the start of the buffer, hence the alignment.
    alignas(win::ICMP_ECHO_REPLY) std::array<win::BYTE, kReplyBufferSize> reply{};
    win::SOCKADDR_IN in{};
    std::memcpy(&in, address, sizeof in);
    // The bytes stay in network order, the form that the send expects and that record.Address has,
    // so neither side is swapped.
    win::IPAddr destination = 0;
    std::memcpy(&destination, in.sin_addr.s_b, 4);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (win::IcmpSendEcho2(echo.get(), nullptr, nullptr, nullptr, destination, requestData(),
                               kRequestSize, nullptr, reply.data(),
                               static_cast<win::DWORD>(reply.size()), timeoutMs) == 0) {
            if (afterFailure() == AfterFailure::GiveUp) {
                return false;
            }
            continue;
        }
        win::ICMP_ECHO_REPLY record{};
        std::memcpy(&record, reply.data(), sizeof record);
        // An answer from another host, such as a router on the path, does not count but still uses
        // up an attempt.
        if (record.Address != destination) {
            continue;
        }
        if (expectedResponder.IsBlank()) {
            return true;
        }
        // The record's address already equals destination here, so the named responder must
        // resolve to the pinged address itself. One without an IPv4 address gives nullopt, which
        // equals no record.
        if (responderAddress(expectedResponder) == std::optional<win::IPAddr>(record.Address)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CIPAddress::Ping(win::DWORD timeoutMs, int attempts, CXString expectedResponder) {
    // An object that is not valid is resolved here first, and timeoutMs does not bound that wait.
    const win::SOCKADDR* address = GetSockAddr();
    if (address == nullptr) {
        return false;
    }
    // expectedResponder plays no part for version 6.
    if (m_Version == IP_VERSION_6) {
        return pingIPv6(address, timeoutMs, attempts);
    }
    return pingIPv4(address, timeoutMs, attempts, expectedResponder);
}
