/*
 * Runs a background log processor with real worker threads and checks that queued lines reach
 * their destination. Opening the first session starts the worker, and closing the last one waits
 * for its final pass before returning. Some tests use an in-memory destination that records lines
 * and can hold a write, while others write to a log file in a fresh machine folder and count the
 * lines afterwards. Waits for lines and the calls that might deadlock have a time limit, so a lost
 * wake-up or a deadlock ends in a failure.
 */
#include "logging/LogMessageBackgroundThreadProcessor.h"

#include "logging/LogMessage.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LogMessageDestinationFile.h"
#include "logging/LogMessageTestSupport.h"
#include "logging/LoggingFacilityLock.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::optionsFrom;
using corvane::testing::TestDestinationServices;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingContexts;
using KelvoLogging::FormattedLogMessage;
using KelvoLogging::LogMessage;
using KelvoLogging::LogMessageBackgroundThreadProcessor;
using KelvoLogging::LogMessageDestinationBase;
using namespace std::chrono_literals;

// Leaves only the level in front of the text, so "one" at level 3 becomes "[3] one" and a newline.
const std::string kShort = "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                           "show-method-name = false\nshow-line-number = false\n";
// Generous on purpose: it is reached only when something hangs, as the waits return as soon as
// their condition holds.
constexpr auto kBound = 20s;

// Counts lines; optionally holds the first write until released.
class CountingDestination final : public LogMessageDestinationBase {
public:
    CountingDestination()
        : LogMessageDestinationBase(DestinationTypesEnum::Null, "count", LoggingContexts(), {},
                                    optionsFrom(kShort)) {}
    // Runs on the worker thread. The line is recorded and announced before the hold, so a test can
    // see that the first write has begun while it is still blocked here.
    void writeMessage(const FormattedLogMessage& message) override {
        // Copied up to the null terminator before the lock is taken; the line ending is part of
        // the text.
        const std::string line(getFormattedMessageCharArrayAndSizeForWriting(message).first);
        std::unique_lock<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
        // Waiting gives up the mutex, which lets waitFor, lines and release run during the hold.
        // Only the first line can be held, because with a second one recorded the size is above 1.
        changed_.wait(lock, [this] { return !holdFirst_ || lines_.size() > 1 || released_; });
    }
    // Sets the flag without the mutex, so it has to be called before the worker can write, that
    // is, before a session starts.
    void holdFirstWrite() { holdFirst_ = true; }
    void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        // Both the held write and a test in waitFor sleep on the same condition variable, so all
        // sleepers are woken and check their own condition.
        changed_.notify_all();
    }
    // Waits (bounded) until at least count lines were written.
    bool waitFor(std::size_t count) {
        // The count covers all lines since construction, not those since the last call. The result
        // is false when the time runs out first.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return lines_.size() >= count; });
    }
    std::vector<std::string> lines() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool holdFirst_ = false;
    bool released_ = false;
};

// Makes a level 3 message without indentation. The thread id is taken from the caller, so a
// message carries the thread that logs it and not the worker.
std::shared_ptr<LogMessage> messageOf(const std::string& text) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(text);
    return std::make_shared<LogMessage>(3, 0, DebugContextReference("C:\\F.cpp", 1, "Run", 0),
                                        std::move(buffer), "00002c ", 0,
                                        std::this_thread::get_id());
}

// Runs the call on another thread and fails (ending the run) if it does not
// return in time, so a deadlock cannot hang the suite.
template <class F>
void withinBound(F&& call, std::chrono::seconds bound = kBound) {
    auto done = std::async(std::launch::async, std::forward<F>(call));
    if (done.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "did not finish in time";
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // task, so the hang would only move to the end of this function.
        std::abort();
    }
    // Passes on an exception thrown by the call, which would otherwise be lost.
    done.get();
}

TEST(LogMessageBackgroundThreadProcessor, TheWorkerRunsWhileSessionsAreOpen) {
    CountingDestination destination;
    // The processor gets a plain pointer. The destination is declared first so that it is
    // destroyed last and outlives the worker.
    LogMessageBackgroundThreadProcessor processor(6, {&destination});
    EXPECT_FALSE(processor.hasWorkerThread());
    processor.notifyApplicationSessionStarted();
    // The second start only raises the count to 2. The first end below brings it to 1, so the
    // worker has to stay until the second end.
    processor.notifyApplicationSessionStarted();
    EXPECT_TRUE(processor.hasWorkerThread());
    processor.addMessage(messageOf("one"));
    EXPECT_TRUE(destination.waitFor(1));
    processor.notifyApplicationSessionEnded();
    EXPECT_TRUE(processor.hasWorkerThread());
    // No wait follows this line; it has to be written by the pass that the closing session waits
    // for.
    processor.addMessage(messageOf("last"));
    processor.notifyApplicationSessionEnded();
    // The last pass ran before the end returned.
    EXPECT_FALSE(processor.hasWorkerThread());
    EXPECT_EQ(destination.lines(), (std::vector<std::string>{"[3] one\n", "[3] last\n"}));
}

TEST(LogMessageBackgroundThreadProcessor, ALineQueuedDuringAPassIsWrittenWithoutAnotherWake) {
    CountingDestination destination;
    destination.holdFirstWrite();
    LogMessageBackgroundThreadProcessor processor(6, {&destination});
    processor.notifyApplicationSessionStarted();
    processor.addMessage(messageOf("first"));
    ASSERT_TRUE(destination.waitFor(1));
    // The queue is locked while a line is written, so this add waits for the
    // first write to end; the pass then meets it.
    std::thread logger([&] { processor.addMessage(messageOf("second")); });
    // The second add may reach the queue before or after this release. Both orders end with two
    // lines, so the test does not depend on timing.
    destination.release();
    EXPECT_TRUE(destination.waitFor(2));
    // The second line can be written before addMessage has returned on the logger thread, so the
    // thread is joined before the session ends.
    logger.join();
    processor.notifyApplicationSessionEnded();
}

// Each line is waited for before the next is logged, so a wake-up lost
// between a pass and its wait would leave a line unwritten until the bound.
TEST(LogMessageBackgroundThreadProcessor, NoWakeUpIsLost) {
    CountingDestination destination;
    LogMessageBackgroundThreadProcessor processor(6, {&destination});
    processor.notifyApplicationSessionStarted();
    for (std::size_t i = 1; i <= 2000; ++i) {
        processor.addMessage(messageOf("line"));
        // The assertion leaves the test at the first missing line, instead of waiting out the
        // limit for each of the remaining rounds.
        ASSERT_TRUE(destination.waitFor(i)) << "line " << i;
    }
    processor.notifyApplicationSessionEnded();
}

TEST(LogMessageBackgroundThreadProcessor, SessionCounterErrorsAreReportedInsideAScope) {
    CountingDestination destination;
    LogMessageBackgroundThreadProcessor processor(6, {&destination});
    // Outside a reporting scope the surplus end goes by and the count stays at 0 instead of
    // wrapping around. The same call inside a scope gives the message text.
    processor.notifyApplicationSessionEnded();
    EXPECT_EQ(processor.getSessionCount(), 0u);
    EXPECT_EQ(corvane::testing::reportTextOf([&] { processor.notifyApplicationSessionEnded(); }),
              "Logging Internals Error: The 'application sessions' counter was already 0 when "
              "this method was called! Ignoring the attempt to set it.");
    processor.notifyApplicationSessionStarted();
    EXPECT_EQ(
        corvane::testing::reportTextOf(
            [&] { processor.prepareToReinitializeDueToContextChange(); }),
        "Logging Internals Error: The 'application sessions' counter isn't 0 when this method was "
        "called! Only expect to reinitialize due to a context change when there are NO active "
        "application sessions.");
    // The session is still counted as open, yet after this call no worker may be left.
    processor.prepareToReinitializeDueToContextChange();
    EXPECT_FALSE(processor.hasWorkerThread());
}

// A session left open at teardown: the destructor stops and joins the worker
// after its last pass.
TEST(LogMessageBackgroundThreadProcessor, TeardownJoinsARunningWorker) {
    CountingDestination destination;
    {
        LogMessageBackgroundThreadProcessor processor(6, {&destination});
        processor.notifyApplicationSessionStarted();
        // The line goes straight into the queue and no session end follows. It only has to be
        // written by the time the destructor has returned, so the check stands outside the block.
        processor.getProcessor().getQueue().addMessage(messageOf("left"));
    }
    EXPECT_EQ(destination.lines(), std::vector<std::string>{"[3] left\n"});
}

class BackgroundFileDestination : public corvane::testing::FreshMachineTest {
protected:
    // The folder has to exist before the first line, because a log file that cannot be opened
    // disables its destination.
    std::unique_ptr<LogMessageDestinationBase> fileDestination(const std::string& toml = "") {
        std::filesystem::create_directories(machineFolder() / "drive_c" / "h" / "Logs");
        auto destination = LogMessageDestinationBase::createLogMessageDestination(
            DestinationTypesEnum::File, "main", LoggingContexts(), {},
            optionsFrom(kShort + "use-background-thread = true\n" + toml));
        destination->setLogMessageDestinationServices(services_);
        return destination;
    }
    std::filesystem::path logPath() const {
        return machineFolder() / "drive_c" / "h" / "Logs" / "mainFree.log";
    }
    std::size_t lineCount() const {
        std::ifstream file(logPath());
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);) {
            // Only complete lines are counted, so a torn or merged line lowers the result just as
            // a lost one does. A missing file gives 0.
            count += line == "[3] x" ? 1 : 0;
        }
        return count;
    }

private:
    // Belongs to the fixture so that it outlives the destinations, which are locals of the tests.
    TestDestinationServices services_;
};

// A session end holds the facilities mutex while it waits for the worker's
// last pass, and that pass writes to a file.
TEST_F(BackgroundFileDestination, ASessionEndUnderTheFacilitiesMutexDoesNotDeadlock) {
    auto destination = fileDestination();
    LogMessageBackgroundThreadProcessor processor(6, {destination.get()});
    processor.notifyApplicationSessionStarted();
    withinBound([&] {
        // Taken inside the call, so the thread that holds it also waits for the worker. If writing
        // to the file needed this mutex, both threads would wait for each other until the limit.
        const KelvoLogging::LoggingFacilityLock facilities;
        for (int i = 0; i < 100; ++i) {
            processor.addMessage(messageOf("x"));
        }
        processor.notifyApplicationSessionEnded();
    });
    // Closes the file before it is counted. The processor still has the plain pointer, so no
    // message may be added from here on.
    destination.reset();
    EXPECT_EQ(lineCount(), 100u);
}

TEST_F(BackgroundFileDestination, EightThreadsLoseNoLine) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 100'000;
    // Without a flush for each write, lines may still be buffered when the session ends; the reset
    // below brings them into the file.
    auto destination = fileDestination("flush-log-file-stream-on-write = false\n");
    LogMessageBackgroundThreadProcessor processor(6, {destination.get()});
    processor.notifyApplicationSessionStarted();
    // A deadlock would never end; a loaded machine with sanitizers is only slow.
    withinBound(
        [&] {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                    for (int i = 0; i < kLinesEach; ++i) {
                        processor.addMessage(messageOf("x"));
                    }
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            // Ends the session after all loggers are joined, so the last pass sees everything they
            // queued.
            processor.notifyApplicationSessionEnded();
        },
        std::chrono::seconds(240));
    destination.reset();
    // Eight threads with 100,000 lines each make 800,000 lines.
    EXPECT_EQ(lineCount(), static_cast<std::size_t>(kThreads) * kLinesEach);
}

} // namespace
