/*
 * Checks the scope object that pushes a context entry when it is built and pops it when it is
 * destroyed. Without an explicit stack it uses the calling thread's own, which is also where an
 * exception report finds the context it prints. Entries must leave in the reverse order of their
 * arrival, and block scopes give that order by themselves. One test breaks it on purpose inside a
 * unit-test scope, where the stack raises an error for a wrong pop. Another changes the global
 * storage state and has to put it back for the tests that follow.
 */
#include "diagnostics/ExecutionContextLifetime.h"
#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/ExecutionContextStack.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/CPException.h"
#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<ExecutionContextEntry> entry(int id, const char* message) {
    return std::make_unique<ExecutionContextEntry>(id, 0, "Job.cpp", "Job::Run", 12, false,
                                                   message);
}

std::string text(const CPString& value) {
    return value.utf8StdString();
}

TEST(ExecutionContextLifetime, PushesOnTheThreadsStackAndPopsAtItsEnd) {
    ExecutionContextStack& stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
    // The thread's stack outlives this test and may already hold something, so the end is compared
    // with this value and not with the answer of an empty stack.
    const int before = stack.GetMostRecentContext();
    {
        const ExecutionContextLifetime outer(entry(31540, "outer"));
        {
            const ExecutionContextLifetime inner(entry(31541, ""));
            EXPECT_EQ(stack.GetMostRecentContext(), 31541);
            EXPECT_EQ(inner.GetExecutionContextRef().GetContext(), 31541);
        }
        EXPECT_EQ(stack.GetMostRecentContext(), 31540);
    }
    EXPECT_EQ(stack.GetMostRecentContext(), before);
}

// A pop error raised in the destructor would end the process if it left it;
// the destructor reports it instead and the stack keeps the entry.
TEST(ExecutionContextLifetime, ADestructorPopErrorIsReportedNotThrown) {
    ExecutionContextStack stack;
    // The optional allows the older entry to be destroyed ahead of the newer one, which plain
    // locals would never do. The stack is declared first so that it outlives both.
    std::optional<ExecutionContextLifetime> first;
    first.emplace(stack, entry(31501, "first"));
    const ExecutionContextLifetime second(stack, entry(31502, "second"));
    // Outside such a scope the stack removes an out-of-order entry instead of raising, and the
    // destructor would have no error to hold back.
    gGlobalUnitTestFacility.beginUnitTestScope();
    EXPECT_NO_THROW(first.reset());
    gGlobalUnitTestFacility.endUnitTestScope();
    EXPECT_NE(text(stack.GetMultiLineDisplayString(true)).find("(2 levels deep)"),
              std::string::npos);
    // A direct pop of the same entry raises the error the destructor swallowed.
    const ExecutionContextEntry* bottom = nullptr;
    {
        auto owned = entry(31503, "");
        bottom = owned.get();
        stack.PushContext(std::move(owned));
    }
    gGlobalUnitTestFacility.beginUnitTestScope();
    // The entry 31503 pushed just above is now on top, so popping the entry of "second" is out of
    // order and raises.
    EXPECT_THROW(stack.PopContext(&second.GetExecutionContextRef()), std::runtime_error);
    gGlobalUnitTestFacility.endUnitTestScope();
    // Taking 31503 off again puts the entry of "second" back on top, where its destructor needs it
    // at the end of the test.
    stack.PopContext(bottom);
}

// The exception is given no context of its own. Its description picks up the entry that is live on
// the calling thread when the report is made, so the scope must still be open at that point.
TEST(ExecutionContextLifetime, ACaughtLibraryExceptionsReportShowsTheThreadsContext) {
    const ExecutionContextLifetime scope(entry(31573, "settings.kpif"));
    DebugContextReference site("src/diagnostics/Job.cpp", 9, "Job::Load", KC_UTILDLL);
    const CPExceptionOutOfRange caught("Index 3 is out of range", 0, DebugContextCopy(site));
    const std::string report = CPException::getExceptionDescription(caught);
    EXPECT_NE(report.find("Execution context (Thread=0x"), std::string::npos) << report;
    EXPECT_NE(report.find("  IMPORT_KPIF_FILE: settings.kpif (Job::Run line 12)\r\n"),
              std::string::npos)
        << report;
}

// Before the per-thread storage is set up every thread used to share one
// unguarded stack; now each thread pushes and pops on a stack of its own.
TEST(ExecutionContextLifetime, ThreadsBeforeTheStorageIsSetUpDoNotShareAStack) {
    // This state is global to the process. It is restored after the joins, so every worker runs
    // with the early state and later tests see the old one.
    auto& state = geUtilitiesDllPerThreadStorageInitializedState;
    const auto saved = state.load();
    state.store(UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION);
    std::atomic<int> wrongTops{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &wrongTops] {
            ExecutionContextStack& own = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
            for (int round = 0; round < 300; ++round) {
                const ExecutionContextLifetime outer(entry(31500 + t, "outer"));
                const ExecutionContextLifetime inner(entry(31600 + t, ""));
                // Each thread pushes identifiers built from its own number, so an entry from
                // another thread would show up as a wrong top. The address check also requires
                // that repeated calls on one thread return the same stack.
                if (own.GetMostRecentContext() != 31600 + t ||
                    &UtilitiesDllPerThreadStorage::GetExecutionContextStack() != &own) {
                    ++wrongTops;
                }
            }
            // With both scopes closed after the last round, the stack must give its empty answer
            // again, 31500.
            if (own.GetMostRecentContext() != 31500) {
                ++wrongTops;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    state.store(saved);
    EXPECT_EQ(wrongTops.load(), 0);
}

} // namespace
