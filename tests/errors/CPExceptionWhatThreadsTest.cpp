// what() on one exception object from several threads at once, as happens when
// threads rethrow one captured exception pointer: every thread gets the same
// complete text in the same buffer (and ThreadSanitizer sees no race).
#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

// The round number goes into the message, so each round expects a different text and a result left
// over from an earlier round would show.
std::exception_ptr capturedOutOfRange(int round) {
    DebugContextReference reference("src/text/CPString.cpp", 412, "CPString::at", KC_UTILDLL);
    return std::make_exception_ptr(
        CPExceptionOutOfRange("round " + std::to_string(round), 5, DebugContextCopy(reference)));
}

struct Seen {
    const char* buffer = nullptr;
    std::string text;
};

// Keeps the address for comparison and copies the characters into a string while the handler still
// holds the exception.
Seen whatOfRethrown(const std::exception_ptr& captured) {
    try {
        std::rethrow_exception(captured);
    } catch (const CPException& e) {
        const char* buffer = e.what();
        return {buffer, buffer};
    }
    // Not reached, because rethrow_exception does not return; it only ends the function with a
    // value.
    return {};
}

TEST(CPExceptionWhat, ThreadsSharingOneRethrownExceptionGetOneText) {
    constexpr int kThreads = 4;
    for (int round = 0; round < 20; ++round) {
        const std::exception_ptr captured = capturedOutOfRange(round);
        std::string expected;
        try {
            std::rethrow_exception(captured);
        } catch (const CPException& e) {
            // Read through getLogString() so that the test itself makes no what() call before the
            // threads do.
            expected = e.getLogString();
        }
        std::atomic<int> ready{0};
        std::vector<Seen> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread counts itself in and spins until all four have, so their what()
                // calls start as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                }
                // Each thread writes its own element of a vector sized beforehand, so no lock is
                // needed.
                seen[t] = whatOfRethrown(captured);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(seen[t].text, expected) << "round " << round << ", thread " << t;
            EXPECT_EQ(seen[t].buffer, seen[0].buffer) << "round " << round << ", thread " << t;
        }
    }
}

} // namespace
