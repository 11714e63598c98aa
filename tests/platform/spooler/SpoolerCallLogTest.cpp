// The per-thread log of spooler calls and the reactions run before a named
// call: what is logged, on which thread, and what a reaction may do.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Calls reach the log in two ways here: through real spooler functions such as OpenPrinterW, or by
// machine::enterSpoolerCall with a made-up name. The tests then read back the names and counts,
// which belong to the calling thread alone. Reactions are shared instead: one set by the test's
// thread runs in other threads too, so TearDown clears them. SetUp clears the log last, after
// adding the printer, so that every test counts from zero.
class SpoolerCallLog : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office Printer", u"Some Driver", u"USB001", 0}), 0u);
        machine::clearSpoolerCallLog();
    }
    void TearDown() override { machine::clearSpoolerReactions(); }
};

TEST_F(SpoolerCallLog, NamesEachCallOfTheThreadInOrder) {
    std::u16string name = u"Office Printer";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DWORD needed = 0;
    // No buffer is given, so the call fails, yet it is logged like the others.
    EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
    EXPECT_TRUE(ClosePrinter(printer));
    EXPECT_FALSE(ClosePrinter(printer)); // a failed call is a call all the same

    EXPECT_EQ(
        machine::spoolerCallLog(),
        (std::vector<std::string>{"OpenPrinterW", "GetPrinterW", "ClosePrinter", "ClosePrinter"}));
    EXPECT_EQ(machine::spoolerCallCount(), 4u);
    EXPECT_EQ(machine::spoolerCallCount("ClosePrinter"), 2u);
    EXPECT_EQ(machine::spoolerCallCount("EnumPrintersW"), 0u);

    // A new thread starts with an empty log, although this one has already made four calls.
    std::thread other([] { EXPECT_EQ(machine::spoolerCallCount(), 0u); });
    other.join();
    machine::clearSpoolerCallLog();
    EXPECT_TRUE(machine::spoolerCallLog().empty());
    // Clearing resets the counts as well as the names.
    EXPECT_EQ(machine::spoolerCallCount("ClosePrinter"), 0u);
}

TEST_F(SpoolerCallLog, KeepsTheRecentNamesAndExactCountsOfALongRun) {
    // Calls 0 to 9999 alternate, so each name comes 5000 times and the last one, 9999, is an
    // OddCall. With LastCall that makes 10001.
    for (int call = 0; call < 10000; ++call) {
        machine::enterSpoolerCall(call % 2 == 0 ? "EvenCall" : "OddCall");
    }
    machine::enterSpoolerCall("LastCall");
    const std::vector<std::string> log = machine::spoolerCallLog();
    ASSERT_FALSE(log.empty());
    // The list of names is bounded and drops the oldest, so the totals below can't be had from its
    // size.
    EXPECT_LE(log.size(), 4096u);
    EXPECT_EQ(log.back(), "LastCall");
    EXPECT_EQ(log[log.size() - 2], "OddCall");
    EXPECT_EQ(machine::spoolerCallCount(), 10001u);
    EXPECT_EQ(machine::spoolerCallCount("EvenCall"), 5000u);
}

TEST_F(SpoolerCallLog, ReactionRunsBeforeEachCallOfItsNameAndMayUseTheSpooler) {
    int reactions = 0;
    std::u16string name = u"Office Printer";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        // The reaction closes the handle the call is about to use: the call
        // sees what the reaction did, and the reaction's own call is not logged.
        machine::ScopedSpoolerReaction closeFirst("GetPrinterW", [&] {
            // The handle is captured by reference, so the reaction closes whatever printer holds
            // at the time of the call.
            ++reactions;
            ClosePrinter(printer);
        });
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
        // An open handle would have given ERROR_INSUFFICIENT_BUFFER here, so this error shows that
        // the reaction ran before the handle was looked up.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        EXPECT_EQ(reactions, 1);
    }
    DWORD needed = 0;
    // The scope has ended and its reaction with it: the same call now finds the handle open and
    // fails only for want of a buffer.
    EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(reactions, 1);
    EXPECT_EQ(machine::spoolerCallLog(), (std::vector<std::string>{"OpenPrinterW", "GetPrinterW",
                                                                   "OpenPrinterW", "GetPrinterW"}));
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerCallLog, ReactionRunsOnTheThreadThatMakesTheCall) {
    std::thread::id reactedOn;
    machine::setSpoolerReaction("AnyCall", [&] { reactedOn = std::this_thread::get_id(); });
    std::thread::id caller;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        machine::enterSpoolerCall("AnyCall");
    });
    // The join must come before the comparison, as both ids are written on the other thread.
    other.join();
    EXPECT_EQ(reactedOn, caller);
    machine::setSpoolerReaction("AnyCall", [] { throw std::runtime_error("failing reaction"); });
    machine::enterSpoolerCall("AnyCall"); // swallowed, and logged all the same
    // One, not two: the first AnyCall was logged on the other thread.
    EXPECT_EQ(machine::spoolerCallCount("AnyCall"), 1u);
}

} // namespace

namespace {

// Makes a spooler call when its thread ends: thread-local objects made before
// the thread's log is end after it.
struct CallsTheSpoolerAtThreadEnd {
    ~CallsTheSpoolerAtThreadEnd() { win::ClosePrinter(nullptr); }
};

// Thread-local objects are destroyed in reverse order of construction, so the guard's destructor
// calls the spooler when the log is already gone. The test passes if the thread ends without a
// crash.
TEST_F(SpoolerCallLog, ACallAfterTheThreadsLogEndedIsSafe) {
    std::thread ending([] {
        thread_local CallsTheSpoolerAtThreadEnd guard;
        (void)&guard;
        win::ClosePrinter(nullptr); // the log begins after the guard
        EXPECT_EQ(win::machine::spoolerCallCount(), 1u);
    });
    ending.join();
}

} // namespace

namespace {

TEST_F(SpoolerCallLog, ReactionsChangeWhileOtherThreadsCall) {
    // Atomic because the reactions run on the four calling threads at once.
    std::atomic<int> reacted{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([] {
            for (int call = 0; call < 2000; ++call) {
                win::machine::enterSpoolerCall("BusyCall");
            }
            EXPECT_EQ(win::machine::spoolerCallCount("BusyCall"), 2000u) << "each thread its own";
        });
    }
    // A reaction and an empty function take turns, so the callers meet both states and the changes
    // between them.
    for (int round = 0; round < 200; ++round) {
        win::machine::setSpoolerReaction("BusyCall", [&] { ++reacted; });
        win::machine::setSpoolerReaction("BusyCall", {});
    }
    win::machine::setSpoolerReaction("BusyCall", [&] { ++reacted; });
    for (std::thread& caller : callers) {
        caller.join();
    }
    win::machine::clearSpoolerReactions();
    // How often the reaction ran depends on timing, so the test compares only the count before and
    // after one more call.
    const int seen = reacted.load();
    win::machine::enterSpoolerCall("BusyCall");
    EXPECT_EQ(reacted.load(), seen) << "cleared reactions run no more";
}

} // namespace
