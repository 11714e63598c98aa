// Ping of loopback addresses over real ICMP echo; time-outs and refused
// sends come through the fault hook.
#include "printing/CIPAddress.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/IcmpEcho.h"

#include <gtest/gtest.h>

namespace {

using win::machine::FaultPoint;

constexpr win::DWORD kTimeoutMs = 2000;

CXString x(const char16_t* text) {
    return CXString(text);
}

// Disarms every fault point after each test, so none leaks into the next.
class CIPAddressPing : public ::testing::Test {
protected:
    void TearDown() override { win::machine::disarmAllFaults(); }
};

TEST_F(CIPAddressPing, LoopbackAnswersOverIPv4AndIPv6) {
    CIPAddress v4(x(u"127.0.0.1"), false);
    // An empty third argument names no expected responder, so a reply is enough.
    EXPECT_TRUE(v4.Ping(kTimeoutMs, 1, CXString()));
    CIPAddress v6(x(u"::1"), false);
    ASSERT_EQ(v6.GetIPVer(), CIPAddress::IP_VERSION_6);
    EXPECT_TRUE(v6.Ping(kTimeoutMs, 1, CXString()));
}

TEST_F(CIPAddressPing, AnExpectedResponderMustBeTheOneThatAnswered) {
    CIPAddress address(x(u"127.0.0.1"), false);
    EXPECT_TRUE(address.Ping(kTimeoutMs, 1, x(u"127.0.0.1")));
    // The expected responder may be a name. It has to resolve, though: the .invalid name never
    // does, so the answer is false even though the device replies.
    EXPECT_TRUE(address.Ping(kTimeoutMs, 1, x(u"localhost")));
    EXPECT_FALSE(address.Ping(kTimeoutMs, 2, x(u"127.0.0.2")));
    EXPECT_FALSE(address.Ping(kTimeoutMs, 1, x(u"no-such-host.invalid")));
}

TEST_F(CIPAddressPing, TimedOutAttemptsSendOnceEachAndAnswerFalse) {
    CIPAddress address(x(u"127.0.0.1"), false);
    // Four failures are armed for three attempts. One must remain: the first take finds it and the
    // second finds nothing, so Ping sent exactly three times.
    win::machine::failNextCalls("IcmpSendEcho2", win::IP_REQ_TIMED_OUT, 4);
    EXPECT_FALSE(address.Ping(kTimeoutMs, 3, CXString()));
    EXPECT_NE(win::machine::takeInjectedFailure(FaultPoint::IcmpSendEcho2), 0u)
        << "three sends: one armed failure is left";
    EXPECT_EQ(win::machine::takeInjectedFailure(FaultPoint::IcmpSendEcho2), 0u);

    // Two attempts use up the failures and the third really goes out to loopback.
    win::machine::failNextCalls("IcmpSendEcho2", win::IP_REQ_TIMED_OUT, 2);
    EXPECT_TRUE(address.Ping(kTimeoutMs, 3, CXString())) << "the third attempt is answered";
}

TEST_F(CIPAddressPing, AnEchoRefusedWithAccessDeniedTellsNothingOfTheDevice) {
    CIPAddress v4(x(u"127.0.0.1"), false);
    // One failure is armed although three attempts are allowed. A second attempt would be
    // answered, so false shows that Ping gives up at this error instead of trying again.
    win::machine::failNextCalls("IcmpSendEcho2", win::ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(v4.Ping(kTimeoutMs, 3, CXString()));
    CIPAddress v6(x(u"::1"), false);
    // IPv6 goes through calls of its own, so its failures have to be armed under their names.
    win::machine::failNextCalls("Icmp6SendEcho2", win::ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(v6.Ping(kTimeoutMs, 3, CXString()));
}

TEST_F(CIPAddressPing, NothingIsSentWithoutAnAddressAHandleOrAnAttempt) {
    CIPAddress unresolved(x(u"no-such-host.invalid"), false);
    EXPECT_FALSE(unresolved.Ping(kTimeoutMs, 1, CXString()));
    CIPAddress address(x(u"127.0.0.1"), false);
    // A count of zero or less allows no attempt, so the answer is false although the address would
    // reply.
    EXPECT_FALSE(address.Ping(kTimeoutMs, 0, CXString()));
    EXPECT_FALSE(address.Ping(kTimeoutMs, -1, CXString()));
    // Without an echo handle nothing can be sent, and Ping answers false.
    win::machine::failNextCalls("IcmpCreateFile", win::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(address.Ping(kTimeoutMs, 1, CXString()));
    CIPAddress v6(x(u"::1"), false);
    win::machine::failNextCalls("Icmp6CreateFile", win::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(v6.Ping(kTimeoutMs, 1, CXString()));
}

} // namespace
