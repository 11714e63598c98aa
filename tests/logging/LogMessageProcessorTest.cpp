/*
 * Follows messages through LogMessageProcessor: addMessage() filters and queues them, and
 * processQueuedMessages() writes them, while processMessage() writes one at once. Destinations
 * with equal format options form a group that shares one formatted line. RecordingDestination
 * stands at the end of the path and keeps text and address, which shows order, content and
 * sharing. While a thread holds exclusivity, messages of other threads wait until its last
 * matching end call and the processing after it. Two further tests cover the message types, one
 * taking over its text and one answering from the caller's objects.
 */
#include "logging/LogMessageProcessor.h"

#include "logging/LogMessage.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LogMessageReference.h"
#include "logging/LogMessageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using corvane::testing::optionsFrom;
using corvane::testing::ScopedUnitTestScope;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingContexts;
using KelvoLogging::FormattedLogMessage;
using KelvoLogging::LogMessage;
using KelvoLogging::LogMessageDestinationBase;
using KelvoLogging::LogMessageProcessor;

// Leaves level and text. Adding show-thread-id to it gives "00002c [3] hi" and so a second,
// different set of format options.
const std::string kShort = "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                           "show-method-name = false\nshow-line-number = false\n";

// Keeps each line it writes and the address of the text it was given.
class RecordingDestination final : public LogMessageDestinationBase {
public:
    // Null is just the label given to the base, since writing is overridden here. With no patterns
    // the destination starts enabled, and the base applies the filters from the options.
    explicit RecordingDestination(const std::string& toml = kShort)
        : LogMessageDestinationBase(DestinationTypesEnum::Null, "recording", LoggingContexts(), {},
                                    optionsFrom(toml)) {}
    void writeMessage(const FormattedLogMessage& message) override {
        const auto line = getFormattedMessageCharArrayAndSizeForWriting(message);
        const std::lock_guard<std::mutex> lock(mutex);
        // Copies by length, so the line outlives the formatted message. The address on the next
        // line is kept for comparison alone and must not be read through later. Both go in under
        // one lock, so equal indexes belong to the same message.
        lines.emplace_back(line.first, line.second);
        addresses.push_back(line.first);
    }
    std::vector<std::string> taken() {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<const char*> addresses;
};

// Stamps the calling thread as the sender, so a message meant to come from another thread has to
// be made on that thread.
std::shared_ptr<LogMessage> messageOf(const std::string& text, signed char level = 3,
                                      std::uint64_t categories = 0) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(text);
    static constexpr DebugContextReference kLocation("C:\\src\\Foo.cpp", 42, "DoWork", 0);
    // The shared location is constant, so the categories of this call go into a copy.
    DebugContextReference location = kLocation;
    location.flags = categories;
    return std::make_shared<LogMessage>(level, corvane::testing::localTicks(2025, 7, 4, 1, 2, 3),
                                        location, std::move(buffer), "00002c ", 0,
                                        std::this_thread::get_id());
}

TEST(LogMessage, KeepsTheTakenOverTextAndTheLocation) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    // Longer than the 1024 of the buffer's template argument, so taking over is checked for text
    // beyond that size too.
    const std::string longText(3000, 'z');
    buffer.append(longText);
    const DebugContextReference location("C:\\a\\B.cpp", 7, "Run", 5);
    const LogMessage message(2, 99, location, std::move(buffer), "00002c ", 1,
                             std::this_thread::get_id());
    // The text is moved, not copied: the source buffer reports nothing used afterwards.
    EXPECT_EQ(buffer.getUsedCount(), 0u);
    EXPECT_EQ(std::string(message.getMessageText()), longText);
    EXPECT_EQ(message.getMessageLength(), 3000u);
    EXPECT_EQ(message.getLineNumber(), 7);
    EXPECT_EQ(message.getCategories(), 5u);
    EXPECT_STREQ(message.getFileNameStart(), "B.cpp");
    EXPECT_EQ(message.getTimePoint(), 99u);
}

TEST(LogMessageReference, AnswersFromTheCallersData) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(std::string("now"));
    const DebugContextReference location("C:\\a\\B.cpp", 7, "Run", 5);
    const std::uint64_t time = 1234;
    const std::thread::id thread = std::this_thread::get_id();
    const KelvoLogging::LogMessageReference reference(4, time, location, buffer, "00002c ", 0,
                                                      thread);
    EXPECT_STREQ(reference.getMessageText(), "now");
    // Addresses are compared, not values: the caller's own objects must come back. They therefore
    // have to outlive the reference, which is why they are named locals and not temporaries.
    EXPECT_EQ(&reference.getTimePoint(), &time);
    EXPECT_EQ(&reference.getDebugContextReference(), &location);
    EXPECT_EQ(reference.getThreadId(), thread);
}

TEST(LogMessageProcessor, EqualFormatOptionsShareOneFormattedLine) {
    RecordingDestination first, second, other(kShort + "show-thread-id = true\n");
    // The odd one stands between the two equal ones, so grouping cannot depend on neighbours. The
    // groups are first with second, and other alone.
    LogMessageProcessor processor(6, {&first, &other, &second});
    ASSERT_EQ(processor.getDestinationGroups()->size(), 2u);
    processor.processMessage(*messageOf("hi"));
    ASSERT_EQ(first.addresses.size(), 1u);
    ASSERT_EQ(second.addresses.size(), 1u);
    // Equal text would also result from formatting twice; equal addresses show that both got the
    // same line.
    EXPECT_EQ(first.addresses[0], second.addresses[0]);
    EXPECT_EQ(first.lines[0], "[3] hi\n");
    EXPECT_EQ(other.lines.at(0), "00002c [3] hi\n");
}

TEST(LogMessageProcessor, OnlyAcceptingEnabledDestinationsWrite) {
    RecordingDestination quiet(kShort + "max-verbosity-level = 2\n"), loud;
    LogMessageProcessor processor(6, {&quiet, &loud});
    processor.processMessage(*messageOf("three"));
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_EQ(loud.lines.size(), 1u);

    // Disabled before the next processor is built, so it is left out of the groups: the first
    // holds quiet alone, the second holds third.
    loud.disableDestination();
    RecordingDestination third(kShort + "show-thread-id = true\n");
    LogMessageProcessor two(6, {&loud, &quiet, &third});
    // Level 3 is above quiet's limit of 2, and the refusal by the first group must not keep third
    // from writing. The level 1 message below reaches both.
    two.processMessage(*messageOf("first"));
    EXPECT_EQ(two.getDestinationGroups()->size(), 2u);
    EXPECT_EQ(two.getDestinationGroups()->at(0).destinations.size(), 1u);
    two.processMessage(*messageOf("later", 1));
    EXPECT_EQ(quiet.lines.back(), "[1] later\n");
    EXPECT_EQ(third.lines.size(), 2u);
    EXPECT_EQ(loud.lines.size(), 1u);
}

TEST(LogMessageProcessor, MessagesNoDestinationAcceptsAreNotQueued) {
    RecordingDestination quiet(kShort + "max-verbosity-level = 2\n");
    LogMessageProcessor processor(6, {&quiet});
    // Level 5 exceeds the limit of 2 of the one destination, so addMessage() drops the message
    // before it takes up room in the queue.
    processor.addMessage(messageOf("refused", 5));
    EXPECT_TRUE(processor.getQueue().isEmpty());
}

// Thread A holds exclusivity; what B logs meanwhile waits behind A's lines.
TEST(LogMessageProcessor, AnExclusiveThreadsLinesAreWrittenTogetherFirst) {
    RecordingDestination recording;
    LogMessageProcessor processor(6, {&recording});
    std::thread::id a;
    std::shared_ptr<LogMessage> a1, a2;
    // A real second thread is needed because messageOf() records its caller. After join() the id
    // serves just as a key, and the results can be read here without a lock.
    std::thread([&] {
        a = std::this_thread::get_id();
        a1 = messageOf("A1");
        a2 = messageOf("A2");
    }).join();
    processor.startExclusivityForThread(a);
    // Sent by the main thread while A is exclusive, so the processing below leaves it in the queue
    // and writes nothing.
    processor.addMessage(messageOf("B"));
    processor.processQueuedMessages();
    EXPECT_TRUE(recording.lines.empty());
    processor.addMessage(a1);
    processor.addMessage(a2);
    processor.endExclusivityForThread(a);
    processor.processQueuedMessages();
    // B was added first but comes last; A1 and A2 keep their own order.
    EXPECT_EQ(recording.lines, (std::vector<std::string>{"[3] A1\n", "[3] A2\n", "[3] B\n"}));
    EXPECT_TRUE(processor.getQueue().isEmpty());
}

TEST(LogMessageProcessor, NestedExclusivityEndsWithTheLastEnd) {
    RecordingDestination recording;
    LogMessageProcessor processor(6, {&recording});
    const std::thread::id self = std::this_thread::get_id();
    // Starts are counted: after two of them the first end leaves the hold in force, and the other
    // thread's message still waits.
    processor.startExclusivityForThread(self);
    processor.startExclusivityForThread(self);
    std::shared_ptr<LogMessage> other;
    std::thread([&] { other = messageOf("other"); }).join();
    processor.addMessage(other);
    processor.endExclusivityForThread(self);
    processor.processQueuedMessages();
    EXPECT_TRUE(recording.lines.empty());
    processor.endExclusivityForThread(self);
    processor.processQueuedMessages();
    EXPECT_EQ(recording.lines, std::vector<std::string>{"[3] other\n"});
}

TEST(LogMessageProcessor, AnUnmatchedEndIsReportedOnlyInsideAScope) {
    RecordingDestination recording;
    LogMessageProcessor processor(6, {&recording});
    processor.addMessage(messageOf("kept"));
    // Outside a reporting scope the unmatched end passes silently. It must also leave the queue
    // usable, so "kept", added before it, is still written at the end.
    processor.endExclusivityForThread(std::this_thread::get_id());
    std::ostringstream id;
    // The text form of a thread id differs between platforms, so the expected message takes it
    // from the same stream operator.
    id << std::this_thread::get_id();
    EXPECT_EQ(corvane::testing::reportTextOf(
                  [&] { processor.endExclusivityForThread(std::this_thread::get_id()); }),
              "LogMessageQueue::endExclusivityForThread: Unmatched call to end exclusivity for "
              "the thread, " +
                  id.str() +
                  ". Should have been a call to LogMessageQueue::startExclusivityForThread() "
                  "before this.");
    processor.processQueuedMessages();
    EXPECT_EQ(recording.lines, std::vector<std::string>{"[3] kept\n"});
}

} // namespace
