// The WSD lookup: a device's network address from its Function Discovery
// instance, and the host of a transport address.
#include "printing/CWSDFunctionDiscovery.h"

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/machine/ComApartmentControl.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WsdDeviceControl.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using machine::WsdDeviceProperty;

// Each UTF-16 unit becomes one char, so the result is faithful only for ASCII text, which is what
// the tests put in.
std::string narrow(const CXString& text) {
    const char16_t* units = text;
    return std::string(units, units + text.GetLength());
}

// Runs body on a thread of its own, which starts outside any apartment.
void onFreshThread(const std::function<void()>& body) {
    // Joining at once keeps the objects that body captured by reference alive while it runs, and
    // makes its writes visible to the caller afterwards.
    std::thread(body).join();
}

// CoGetApartmentType fails on a thread that has not entered an apartment, so its success is itself
// the answer. The optional kind is written in both cases and means something only when true is
// returned.
bool inApartment(APTTYPE* kind = nullptr) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const bool in = SUCCEEDED(CoGetApartmentType(&type, &qualifier));
    if (kind != nullptr) {
        *kind = type;
    }
    return in;
}

// The lookup on a fresh thread, as a port-monitor query makes it.
bool lookUp(const char16_t* id, CXString& address) {
    bool found = false;
    onFreshThread(
        [&] { found = CWSDFunctionDiscovery::LookUpNetworkAddress(CXString(id), address); });
    return found;
}

TEST(ExtractHostFromWsdAddress, TakesTheHostOutOfATransportAddress) {
    const struct {
        const char16_t* text;
        const char* host;
    } cases[] = {
        {u"http://10.0.0.5:5357/6d1f-4a", "10.0.0.5"},
        {u"http://[fe80::1%254]:5357/6d1f-4a", "fe80::1"},
        {u"http://[2001:db8::5]:80/", "2001:db8::5"},
        {u"https://printer.example/ws", "printer.example"},
        {u"\\\\printer\\share", "printer"},
        {u"http:/\\10.0.0.5/x", ""},
        {u"printer.example", ""},
        {u"http://10.0.0.5", ""},
        {u"http://", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrow(CWSDFunctionDiscovery::ExtractHostFromWsdAddress(CXString(c.text))),
                  c.host)
            << narrow(CXString(c.text));
    }
}

class WsdLookup : public corvane::testing::FreshMachineTest {};

// Each row leaves out or blanks one source to show what the lookup turns to next. An empty IP list
// falls through to the transport address, while a transport address without a host, such as
// "printer.example", counts as nothing found.
TEST_F(WsdLookup, TheIpAddressWinsThenTheFirstTextThenTheTransportAddressesHost) {
    const struct {
        WsdDeviceProperty ipAddress;
        WsdDeviceProperty transportAddresses;
        bool found;
        const char* address;
    } cases[] = {
        {WsdDeviceProperty::text(u"10.0.0.5"), WsdDeviceProperty::text(u"http://10.9.9.9:5357/a"),
         true, "10.0.0.5"},
        {WsdDeviceProperty::list({u"10.0.0.6", u"10.0.0.7"}), {}, true, "10.0.0.6"},
        {{}, WsdDeviceProperty::text(u"http://10.0.0.8:5357/a"), true, "10.0.0.8"},
        {{},
         WsdDeviceProperty::list({u"http://[fe80::2%253]:5357/a", u"http://10.0.0.9/"}),
         true,
         "fe80::2"},
        {WsdDeviceProperty::list({}), WsdDeviceProperty::text(u"http://host.example/a"), true,
         "host.example"},
        {{}, WsdDeviceProperty::text(u"printer.example"), false, "kept"},
        {WsdDeviceProperty::text(u"  "), {}, false, "kept"},
        {{}, {}, false, "kept"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Devices stay registered for the whole test, so each row needs its own identifier:
        // "deva", "devb" and so on. The increment happens here, so the failure messages below
        // number the rows from 1.
        const std::u16string id = u"dev" + std::u16string(1, u'a' + index++);
        ASSERT_EQ(
            machine::addWsdDevice(
                {.id = id, .ipAddress = c.ipAddress, .transportAddresses = c.transportAddresses}),
            0u);
        // The preset text shows whether a failed lookup leaves the caller's string alone; an empty
        // string could not tell untouched from cleared.
        CXString address(u"kept");
        // The device is registered under its bare identifier but looked up with the "urn:uuid:"
        // prefix, so the lookup has to match the two forms.
        EXPECT_EQ(lookUp((u"urn:uuid:" + id).c_str(), address), c.found) << index;
        EXPECT_EQ(narrow(address), c.address) << index;
    }
}

TEST_F(WsdLookup, ALowerCaseIdentifierFindsTheUpperCaseInstance) {
    ASSERT_EQ(machine::addWsdDevice(
                  {.id = u"e3248000-80ce-11db", .ipAddress = WsdDeviceProperty::text(u"10.0.0.5")}),
              0u);
    CXString address;
    EXPECT_TRUE(lookUp(u"urn:uuid:e3248000-80ce-11db", address));
    EXPECT_EQ(narrow(address), "10.0.0.5");
    // This is the first group of the registered identifier, so a comparison that accepted a common
    // beginning would wrongly find the device.
    EXPECT_FALSE(lookUp(u"urn:uuid:e3248000", address)) << "equal, not a prefix";
}

// The store lists the instance identifier, the transport addresses and the
// IP address, in that order.
TEST_F(WsdLookup, TheWalkEndsAtTheFirstPropertyThatFails) {
    ASSERT_EQ(machine::addWsdDevice(
                  {.id = u"walk",
                   .ipAddress = WsdDeviceProperty::text(u"10.0.0.5"),
                   .transportAddresses = WsdDeviceProperty::text(u"http://10.0.0.8:5357/a")}),
              0u);
    // A failure at index 2 loses the IP address but keeps what was already read, giving 10.0.0.8.
    // A failure of GetValue at index 1 must end the walk; merely skipping that property would go
    // on to index 2 and find 10.0.0.5.
    const struct {
        machine::PropertyStoreCall call;
        DWORD index;
        HRESULT error;
        bool found;
        const char* address;
    } cases[] = {
        {machine::PropertyStoreCall::GetAt, 0, E_FAIL, false, "kept"},
        {machine::PropertyStoreCall::GetAt, 2, E_FAIL, true, "10.0.0.8"},
        {machine::PropertyStoreCall::GetValue, 1, E_OUTOFMEMORY, false, "kept"},
        {machine::PropertyStoreCall::GetValue, 2, E_FAIL, true, "10.0.0.8"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop body, the failure is lifted at the end of each row, before the
        // next one sets its own.
        machine::ScopedPropertyStoreFailure failure(c.call, c.index, c.error);
        CXString address(u"kept");
        EXPECT_EQ(lookUp(u"urn:uuid:walk", address), c.found) << c.index;
        EXPECT_EQ(narrow(address), c.address) << c.index;
    }
}

TEST_F(WsdLookup, FailuresOfComFindNothingAndLeaveTheAddress) {
    ASSERT_EQ(
        machine::addWsdDevice({.id = u"com", .ipAddress = WsdDeviceProperty::text(u"10.0.0.5")}),
        0u);
    // The rows fail the lookup at different stages: running the query, creating the object and
    // entering the apartment. E_PENDING is the special one, since it announces an answer that
    // comes later, and the lookup still reports nothing found.
    const struct {
        const char* function;
        HRESULT error;
    } cases[] = {
        {"FunctionInstanceCollectionQueryExecute", E_PENDING},
        {"FunctionInstanceCollectionQueryExecute", E_FAIL},
        {"CoCreateInstance", REGDB_E_CLASSNOTREG},
        {"CoInitializeEx", E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        machine::failNextCalls(c.function, static_cast<DWORD>(c.error));
        CXString address(u"kept");
        EXPECT_FALSE(lookUp(u"urn:uuid:com", address)) << c.function;
        EXPECT_EQ(narrow(address), "kept") << c.function;
        // A fault that the lookup did not use up would otherwise hit the next row. The wait then
        // lets the notifications of the pending query finish before another lookup starts.
        machine::disarmAllFaults();
        EXPECT_TRUE(machine::waitForFunctionDiscoveryNotifications(10000));
    }
}

TEST_F(WsdLookup, InitialisesComOnlyOnAThreadWithoutAnApartmentAndUndoesIt) {
    ASSERT_EQ(
        machine::addWsdDevice({.id = u"apt", .ipAddress = WsdDeviceProperty::text(u"10.0.0.5")}),
        0u);
    onFreshThread([] {
        CXString address;
        // Called directly and not through lookUp, which would move it to yet another thread: the
        // apartment and the count of CoUninitialize calls checked below belong to this one.
        EXPECT_TRUE(
            CWSDFunctionDiscovery::LookUpNetworkAddress(CXString(u"urn:uuid:apt"), address));
        EXPECT_FALSE(inApartment());
        EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), 1u);
    });
    for (const DWORD kind : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        onFreshThread([kind] {
            ASSERT_EQ(CoInitializeEx(nullptr, kind), S_OK);
            CXString address;
            EXPECT_TRUE(
                CWSDFunctionDiscovery::LookUpNetworkAddress(CXString(u"urn:uuid:apt"), address));
            APTTYPE type{};
            EXPECT_TRUE(inApartment(&type));
            // A single-threaded apartment can be reported as APTTYPE_STA or APTTYPE_MAINSTA, so
            // the check only asks whether the type is MTA exactly when MTA was requested.
            EXPECT_EQ(type == APTTYPE_MTA, kind == COINIT_MULTITHREADED);
            // Read before the thread's own CoUninitialize below, so a count above zero could come
            // only from the lookup.
            EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), 0u) << "the thread's own";
            CoUninitialize();
        });
    }
}

// An asynchronous query's thread holds the sink past the lookup's end and
// gives the last reference back: the lookup must neither free the sink under
// it nor leave COM on that thread.
TEST_F(WsdLookup, AnAsynchronousQueryMayHoldTheSinkBeyondTheLookup) {
    ASSERT_EQ(
        machine::addWsdDevice({.id = u"late", .ipAddress = WsdDeviceProperty::text(u"10.0.0.5")}),
        0u);
    // The hold has to be in place before the query starts, or the query thread could give its
    // reference back before the checks.
    machine::holdFunctionDiscoveryNotifications(true);
    machine::failNextCalls("FunctionInstanceCollectionQueryExecute", static_cast<DWORD>(E_PENDING));
    onFreshThread([] {
        CXString address(u"kept");
        EXPECT_FALSE(
            CWSDFunctionDiscovery::LookUpNetworkAddress(CXString(u"urn:uuid:late"), address));
        EXPECT_EQ(narrow(address), "kept");
        EXPECT_FALSE(inApartment());
        EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), 1u);
    });
    // A wait of zero only asks for the present state: the lookup's thread has already ended, yet
    // the notification is outstanding.
    EXPECT_FALSE(machine::waitForFunctionDiscoveryNotifications(0)) << "still held";
    machine::holdFunctionDiscoveryNotifications(false);
    EXPECT_TRUE(machine::waitForFunctionDiscoveryNotifications(10000));
}

// Lookups on several threads at once, half of them answered asynchronously:
// the sinks' counts move on the query threads and the lookups' threads.
TEST_F(WsdLookup, ConcurrentLookupsEachFindTheirDevice) {
    // Six threads with eight rounds make 48 lookups, of which 24 are set to answer E_PENDING.
    // Identifiers and addresses are built from a single digit, so kThreads must not exceed 10.
    constexpr int kThreads = 6;
    constexpr int kRounds = 8;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(machine::addWsdDevice({.id = u"t" + std::u16string(1, u'0' + t),
                                         .ipAddress = WsdDeviceProperty::text(
                                             u"10.0.0." + std::u16string(1, u'0' + t))}),
                  0u);
    }
    machine::failNextCalls("FunctionInstanceCollectionQueryExecute", static_cast<DWORD>(E_PENDING),
                           kThreads * kRounds / 2);
    std::vector<std::thread> threads;
    // Each thread increments only its own element, so no lock is needed, and the elements are read
    // after the joins.
    std::vector<int> found(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &found] {
            const std::u16string id = u"urn:uuid:t" + std::u16string(1, u'0' + t);
            for (int round = 0; round < kRounds; ++round) {
                CXString address;
                if (CWSDFunctionDiscovery::LookUpNetworkAddress(CXString(id.c_str()), address)) {
                    EXPECT_EQ(narrow(address), "10.0.0." + std::string(1, '0' + t));
                    ++found[t];
                }
            }
            EXPECT_FALSE(inApartment());
            // A pending round must balance its initialisation just like a successful one, so the
            // count is 8 however many rounds found the device.
            EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), static_cast<DWORD>(kRounds));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int total = 0;
    for (const int count : found) {
        total += count;
    }
    // Which thread meets the pending answers depends on scheduling, so only the sum is fixed: 48
    // lookups less 24 pending ones leave 24.
    EXPECT_EQ(total, kThreads * kRounds / 2) << "the synchronous answers";
    machine::disarmAllFaults();
    EXPECT_TRUE(machine::waitForFunctionDiscoveryNotifications(10000));
}

} // namespace
