// ICMP echo over the host's sockets, to the loopback addresses only: the
// reply records in the caller's buffer, the argument checks, the handles, a
// process that may open no ICMP socket, and the fault points.
#include "platform/network/IcmpEcho.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "support/BoundedChild.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace win;

constexpr std::string_view kData = "Kelvo Driver Ping";
constexpr DWORD kTimeoutMs = 2000;
// Copying the bytes keeps 127 first in memory, which is network order, whatever the byte order of
// the host's integers.
const IPAddr kLoopback = [] {
    IPAddr address = 0;
    const BYTE bytes[4] = {127, 0, 0, 1};
    std::memcpy(&address, bytes, 4);
    return address;
}();

// Everything but the last address byte stays zero, which is ::1 with no port and no scope.
SOCKADDR_IN6 loopbackV6() {
    SOCKADDR_IN6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr.Byte[15] = 1;
    return address;
}

// The null event and callback make the call wait for its answer. It returns the number of replies,
// so 1 is success and 0 means the last error holds the reason. The payload goes with an explicit
// length of 17 bytes, without its NUL.
DWORD echoV4(HANDLE handle, void* reply, DWORD replySize) {
    return IcmpSendEcho2(handle, nullptr, nullptr, nullptr, kLoopback,
                         const_cast<char*>(kData.data()), static_cast<std::uint16_t>(kData.size()),
                         nullptr, reply, replySize, kTimeoutMs);
}

TEST(IcmpEcho, AnIPv4EchoOfLoopbackLaysItsReplyOutInTheCallersBuffer) {
    const HANDLE handle = IcmpCreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    // Aligned for the pointers inside the reply record. The record (40 bytes) and the payload (17)
    // fit with room to spare.
    alignas(8) std::array<BYTE, 165> buffer{};
    ASSERT_EQ(echoV4(handle, buffer.data(), buffer.size()), 1u) << "error " << GetLastError();
    ICMP_ECHO_REPLY reply{};
    std::memcpy(&reply, buffer.data(), sizeof reply);
    EXPECT_EQ(reply.Address, kLoopback);
    EXPECT_EQ(reply.Status, IP_SUCCESS);
    EXPECT_LT(reply.RoundTripTime, kTimeoutMs);
    EXPECT_EQ(reply.DataSize, kData.size());
    // The data pointer must refer to the caller's buffer, right behind the record, and not to
    // storage owned by the call. The next check reads the same place as offset 40.
    EXPECT_EQ(reply.Data, buffer.data() + sizeof reply);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()) + 40, kData.size()),
              kData);
    EXPECT_GT(reply.Options.Ttl, 0);
    EXPECT_TRUE(IcmpCloseHandle(handle));
}

TEST(IcmpEcho, AnIPv6EchoOfLoopbackAnswersItsReplyRecord) {
    const HANDLE handle = Icmp6CreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    // Only the family is set, so the source is the unspecified address and the host picks the one
    // to send from.
    SOCKADDR_IN6 source{};
    source.sin6_family = AF_INET6;
    SOCKADDR_IN6 destination = loopbackV6();
    IP_OPTION_INFORMATION options{};
    options.Ttl = 255;
    std::array<BYTE, 165> buffer{};
    ASSERT_EQ(Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, &source, &destination,
                             const_cast<char*>(kData.data()),
                             static_cast<std::uint16_t>(kData.size()), &options, buffer.data(),
                             buffer.size(), kTimeoutMs),
              1u)
        << "error " << GetLastError();
    ICMPV6_ECHO_REPLY reply{};
    std::memcpy(&reply, buffer.data(), sizeof reply);
    // On a little-endian host 0x0100 is stored as the bytes 00 01, so the array ends in the single
    // 1 of ::1.
    const std::uint16_t loopback[8] = {0, 0, 0, 0, 0, 0, 0, 0x0100}; // ::1 in network order
    EXPECT_EQ(std::memcmp(reply.Address.sin6_addr, loopback, 16), 0);
    EXPECT_EQ(reply.Status, IP_SUCCESS);
    // This record has no data pointer, so the echoed bytes are looked for at their fixed offset,
    // 36.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()) + 36, kData.size()),
              kData);
    EXPECT_TRUE(IcmpCloseHandle(handle));
}

TEST(IcmpEcho, RefusesBadArgumentsAndClosedOrForeignHandles) {
    const HANDLE v4 = IcmpCreateFile();
    const HANDLE v6 = Icmp6CreateFile();
    ASSERT_NE(v4, INVALID_HANDLE_VALUE);
    ASSERT_NE(v6, INVALID_HANDLE_VALUE);
    std::array<BYTE, 165> buffer{};
    // 40 bytes of record, 17 of payload and 8 more make 65: a size of 64 is refused just below,
    // and 65 is accepted further down.
    const DWORD smallest = sizeof(ICMP_ECHO_REPLY) + kData.size() + 8;
    EXPECT_EQ(echoV4(v4, buffer.data(), smallest - 1), 0u);
    EXPECT_EQ(GetLastError(), IP_BUF_TOO_SMALL);
    EXPECT_EQ(echoV4(v4, nullptr, 165), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A handle belongs to one family, so the IPv4 call must turn down an open handle made by
    // Icmp6CreateFile.
    EXPECT_EQ(echoV4(v6, buffer.data(), 165), 0u) << "an IPv6 handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A made-up value is enough, since the call is expected to refuse a non-null event rather than
    // use it.
    const HANDLE event = reinterpret_cast<HANDLE>(std::uintptr_t{0x1000});
    EXPECT_EQ(IcmpSendEcho2(v4, event, nullptr, nullptr, kLoopback, nullptr, 0, nullptr,
                            buffer.data(), 165, kTimeoutMs),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // Has to run before the handle is closed. It also shows that the refusals above left the
    // handle usable.
    EXPECT_EQ(echoV4(v4, buffer.data(), smallest), 1u) << "exactly the smallest room";

    EXPECT_TRUE(IcmpCloseHandle(v4));
    // The second close and the echo after it must both see a dead handle.
    EXPECT_FALSE(IcmpCloseHandle(v4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(echoV4(v4, buffer.data(), 165), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(IcmpCloseHandle(v6));
}

// As an account outside ping_group_range and without CAP_NET_RAW the
// process may open neither kind of ICMP socket.
TEST(IcmpEcho, AProcessThatMayOpenNoIcmpSocketGetsAFailingCreateCall) {
    // The account change cannot be undone once root is given up, so it happens in a child and the
    // test process keeps its rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process would no longer have the right to change
        // it. Exit code 10 means the change was refused, 1 to 3 name the check that failed, and 0
        // is success. _exit keeps the child from running the parent's exit handlers and test
        // reporting.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        if (IcmpCreateFile() != INVALID_HANDLE_VALUE) {
            ::_exit(1);
        }
        if (GetLastError() != ERROR_ACCESS_DENIED) {
            ::_exit(2);
        }
        ::_exit(Icmp6CreateFile() == INVALID_HANDLE_VALUE ? 0 : 3);
    }
    const int answer = corvane::testing::waitBounded(child, std::chrono::seconds(20));
    // Without the right to change accounts nothing was tested, so this is a skip and not a
    // failure.
    if (answer == 10) {
        GTEST_SKIP() << "this machine does not let the test change its account";
    }
    EXPECT_EQ(answer, 0);
}

TEST(IcmpEcho, EachArmedCallFailsWithTheArmedError) {
    constexpr DWORD kArmed = IP_REQ_TIMED_OUT;
    {
        const machine::ScopedFailure failure("IcmpCreateFile", kArmed);
        EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), kArmed);
    }
    {
        const machine::ScopedFailure failure("Icmp6CreateFile", kArmed);
        EXPECT_EQ(Icmp6CreateFile(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), kArmed);
    }
    // Opened while nothing is armed, because the remaining blocks need a valid handle to show that
    // the armed failure is what stops the call.
    const HANDLE v4 = IcmpCreateFile();
    std::array<BYTE, 165> buffer{};
    {
        const machine::ScopedFailure failure("IcmpSendEcho2", kArmed);
        EXPECT_EQ(echoV4(v4, buffer.data(), 165), 0u);
        EXPECT_EQ(GetLastError(), kArmed);
    }
    {
        const HANDLE v6 = Icmp6CreateFile();
        SOCKADDR_IN6 destination = loopbackV6();
        // Failures are armed by function name, so the handle opened above and the close below are
        // not affected by this one.
        const machine::ScopedFailure failure("Icmp6SendEcho2", kArmed);
        EXPECT_EQ(Icmp6SendEcho2(v6, nullptr, nullptr, nullptr, nullptr, &destination, nullptr, 0,
                                 nullptr, buffer.data(), 165, kTimeoutMs),
                  0u);
        EXPECT_EQ(GetLastError(), kArmed);
        IcmpCloseHandle(v6);
    }
    {
        // The armed close must fail before it releases anything. The real close after this block
        // succeeds only if the handle is still open.
        const machine::ScopedFailure failure("IcmpCloseHandle", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(IcmpCloseHandle(v4));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(IcmpCloseHandle(v4)) << "the armed failure left the handle open";
}

} // namespace
