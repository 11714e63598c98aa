// The telemetry SDK on the wire: what the channel posts to the loopback
// listener (read back by Python's json module), what the recorder keeps, and
// what a refused or failed post leaves queued.
#include "platform/machine/TelemetryControl.h"
#include "platform/telemetry/TelemetryClient.h"
#include "platform/telemetry/TelemetryListener.h"

#include "support/FreshMachine.h"
#include "support/PythonJson.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ApplicationInsights::core::TelemetryChannel;
using ApplicationInsights::core::TelemetryClient;
using win::machine::TelemetryListener;
using win::machine::TelemetryRequest;
using namespace std::chrono_literals;

// The key reaches the wire in two forms: with its hyphens as iKey, and without them inside each
// envelope's name.
constexpr char16_t kKey[] = u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Every test gets its own listener and its own client or channel, so request counts start at zero.
// The tests queue envelopes, send them, then read back what the listener kept.
class TelemetryWire : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // The listener starts before the route is set, so the port handed over is that of a
        // running listener.
        listener_.start();
        win::machine::routeTelemetryToLoopback(listener_.port());
    }
    // The route is set through a free function and not held by the fixture, so it has to be put
    // back here or later tests in this process would post to a port nobody serves.
    void TearDown() override { win::machine::routeTelemetryToRecorder(); }

    // The only request that arrived.
    TelemetryRequest onlyRequest() {
        // These are EXPECT and not ASSERT because the method returns a value, and gtest's fatal
        // assertions need a void function. After a timeout the caller gets an empty request, so
        // its own comparisons fail and front() is not called on an empty vector.
        EXPECT_TRUE(listener_.waitForRequests(1, 10s));
        const std::vector<TelemetryRequest> requests = listener_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? TelemetryRequest{} : requests.front();
    }

    // The expression sees the parsed body as v, and its result comes back as compact JSON text
    // with sorted keys. Expected strings are therefore written in that form, whatever order the
    // body had.
    std::string python(const std::string& body, const std::string& expression) {
        return corvane::testing::pythonJson(body, expression, machineFolder());
    }

    TelemetryListener listener_;
};

TEST_F(TelemetryWire, PostsTheQueuedEventsAsOneJsonArrayToTrack) {
    if (!corvane::testing::pythonIsAvailable()) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    TelemetryClient client(kKey);
    client.GetContext().SetUserId(u"user-hash");
    client.GetContext().SetDeviceRoleName(u"role-hash");
    // JSON has no NaN, so the measurement NotANumber must be missing from the body while Seconds
    // stays; a bare nan would make the whole array unreadable.
    client.TrackEvent(u"PrintStarted", {{u"Arch", u"x64"}, {u"Pages", u"3"}},
                      {{u"Seconds", 1.5}, {u"NotANumber", std::nan("")}});
    client.TrackEvent(u"PrintEnded", {}, {});
    // Tracking only queues. Nothing is posted until Flush, which is why both events can share one
    // request.
    EXPECT_EQ(client.GetChannel()->GetQueuedCount(), 2u);
    client.Flush();
    EXPECT_EQ(client.GetChannel()->GetQueuedCount(), 0u);

    const TelemetryRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v2/track");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("host"), CORVANE_TELEMETRY_ENDPOINT_HOST);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));

    // The time differs on each run, so it is filtered out here and checked by its form below.
    EXPECT_EQ(python(request.body, "[{k: e[k] for k in e if k != 'time'} for e in v]"),
              R"([{"data":{"baseData":{"measurements":{"Seconds":1.5},"name":"PrintStarted",)"
              R"("properties":{"Arch":"x64","Pages":"3"},"ver":2},"baseType":"EventData"},)"
              R"("iKey":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
              R"("name":"Microsoft.ApplicationInsights.0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d.Event",)"
              R"("tags":{"ai.device.roleName":"role-hash","ai.user.id":"user-hash"}},)"
              R"({"data":{"baseData":{"measurements":{},"name":"PrintEnded","properties":{},)"
              R"("ver":2},"baseType":"EventData"},)"
              R"("iKey":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
              R"("name":"Microsoft.ApplicationInsights.0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d.Event",)"
              R"("tags":{"ai.device.roleName":"role-hash","ai.user.id":"user-hash"}}])");
    // The result is JSON text, so the string still has its quotes and the pattern includes them.
    // It asks for exactly three decimals and a closing Z, as in "2024-01-31T08:05:09.123Z".
    const std::string time = python(request.body, "v[0]['time']");
    EXPECT_TRUE(std::regex_match(time, std::regex(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")")))
        << time;
}

TEST_F(TelemetryWire, TextsOfAnyKindArriveAsTheyWereGiven) {
    if (!corvane::testing::pythonIsAvailable()) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    TelemetryClient client(kKey);
    const std::u16string loneSurrogate(1, static_cast<char16_t>(0xD800));
    client.TrackEvent(u"Texts \"quoted\"",
                      {{u"quote", u"say \"hi\""},
                       {u"backslash", u"C:\\Temp\\"},
                       {u"controls", u"a\nb\tc\x01"},
                       {u"accents", u"Gr\u00FC\u00DFe"},
                       {u"printer", u"\U0001F5A8"},
                       {u"broken", u"x" + loneSurrogate + u"y"}},
                      {});
    client.Flush();
    EXPECT_EQ(
        python(onlyRequest().body, "[v[0]['data']['baseData'][k] for k in ('name', 'properties')]"),
        R"(["Texts \"quoted\"",{"accents":"Gr\u00fc\u00dfe","backslash":"C:\\Temp\\",)"
        R"("broken":"x\ufffdy","controls":"a\nb\tc\u0001","printer":"\ud83d\udda8",)"
        R"("quote":"say \"hi\""}])");
}

TEST_F(TelemetryWire, WhatARefusedOrFailedPostCouldNotDeliverStaysQueued) {
    TelemetryClient client(kKey);
    listener_.answerWith(503);
    client.TrackEvent(u"First", {}, {});
    // A post that gets an answer other than success counts as undelivered: Send returns false and
    // the envelope stays.
    EXPECT_FALSE(client.GetChannel()->Send());
    EXPECT_EQ(client.GetChannel()->GetQueuedCount(), 1u) << "the service answered 503";
    // The request did arrive, so this failure came from the answer and not from the connection.
    // The next one is the other kind.
    EXPECT_TRUE(listener_.waitForRequests(1, 10s));

    listener_.stop();
    // The count goes from 1 to 2: the failed envelope was put back once, and the new one joined
    // it.
    client.TrackEvent(u"Second", {}, {});
    EXPECT_FALSE(client.GetChannel()->Send());
    EXPECT_EQ(client.GetChannel()->GetQueuedCount(), 2u) << "the port refused";

    // The new listener has its own port, so the route must be set again. The client was made under
    // the old route, which shows that the channel looks the route up when it sends.
    TelemetryListener another;
    another.start();
    win::machine::routeTelemetryToLoopback(another.port());
    EXPECT_TRUE(client.GetChannel()->Send());
    EXPECT_EQ(client.GetChannel()->GetQueuedCount(), 0u);
    // Fatal, because front() on the next line needs at least one request.
    ASSERT_TRUE(another.waitForRequests(1, 10s));
    const std::string body = another.requests().front().body;
    EXPECT_NE(body.find("\"name\":\"First\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"name\":\"Second\""), std::string::npos) << body;
    // Nothing to send counts as success. The request count of 1 below proves that no empty array
    // went out.
    EXPECT_TRUE(client.GetChannel()->Send()) << "an empty queue posts nothing";
    EXPECT_EQ(another.requests().size(), 1u);
}

TEST_F(TelemetryWire, TheQueueKeepsTheNewestEnvelopesUpToItsBound) {
    // The channel is used without a client here; Enqueue takes finished JSON text, so small
    // numbered objects can stand in for envelopes.
    TelemetryChannel channel;
    // Ten more than fit, so numbers 0 to 9 are pushed out and 10 becomes the first. The last is
    // the bound + 10 - 1, and the 265 expected below therefore ties this test to a bound of 256;
    // change both together.
    for (std::size_t i = 0; i < TelemetryChannel::kMaxQueuedEnvelopes + 10; ++i) {
        channel.Enqueue("{\"n\":" + std::to_string(i) + "}");
    }
    EXPECT_EQ(channel.GetQueuedCount(), TelemetryChannel::kMaxQueuedEnvelopes);
    ASSERT_TRUE(channel.Send());
    const std::string body = onlyRequest().body;
    EXPECT_TRUE(body.starts_with("[{\"n\":10},{\"n\":11},")) << body.substr(0, 40);
    EXPECT_TRUE(body.ends_with(",{\"n\":265}]")) << body.substr(body.size() - 40);
}

TEST_F(TelemetryWire, TheListenerAnswersWhatIsNotARequestWith400AndKeepsNothing) {
    // A plain socket is used because the request has to be malformed in a way the channel would
    // not produce.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The blank line ends the header, so the listener has all of it and must judge the length,
    // which is no number.
    const std::string garbage = "POST /v2/track HTTP/1.1\r\nContent-Length: lots\r\n\r\n";
    ASSERT_EQ(::send(fd, garbage.data(), garbage.size(), 0), static_cast<ssize_t>(garbage.size()));
    // Zero-filled and read one byte short, so the answer is terminated however many bytes arrive.
    char answer[64] = {};
    ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
    ::close(fd);
    EXPECT_TRUE(std::string(answer).starts_with("HTTP/1.1 400 ")) << answer;
    EXPECT_TRUE(listener_.requests().empty());
}

// All threads share one client and so one queue, and any of them may send what another has
// tracked. With 4 threads of 25 events, exactly 100 envelopes have to arrive.
TEST_F(TelemetryWire, ThreadsTrackingAndSendingAtOnceDeliverEachEventExactlyOnce) {
    TelemetryClient client(kKey);
    constexpr int kThreads = 4;
    constexpr int kEventsEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&client, t] {
            for (int i = 0; i < kEventsEach; ++i) {
                const std::string name = "E-" + std::to_string(t) + "-" + std::to_string(i);
                // Widening char by char is enough because the names are plain ASCII.
                client.TrackEvent(std::u16string(name.begin(), name.end()), {}, {});
                // Flushing after each event makes sends overlap with tracking in the other
                // threads.
                client.Flush();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Runs after the joins, so it picks up anything still queued when the last thread ended.
    client.Flush();
    std::set<std::string> delivered;
    std::size_t envelopes = 0;
    for (const TelemetryRequest& request : listener_.requests()) {
        // Only event names look like E-2-17. The envelope's own name field has a different value
        // and is not counted.
        const std::regex eventName("\"name\":\"(E-\\d+-\\d+)\"");
        for (std::sregex_iterator match(request.body.begin(), request.body.end(), eventName), end;
             match != end; ++match) {
            // The set drops repeats and the counter does not. Both at 100 means that no event is
            // missing and none came twice.
            delivered.insert((*match)[1]);
            ++envelopes;
        }
    }
    EXPECT_EQ(envelopes, static_cast<std::size_t>(kThreads * kEventsEach)) << "none twice";
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kThreads * kEventsEach)) << "none lost";
}

// No listener is involved: with the recorder route, a successful Send adds its body to a file in
// the scoped machine folder.
TEST(TelemetryRecorder, AppendsEachBodyAsOneLineOfTheMachinesLog) {
    const corvane::testing::ScopedMachineFolder machine;
    win::machine::routeTelemetryToRecorder();
    TelemetryClient client(kKey);
    client.TrackEvent(u"One", {{u"a", u"b"}}, {});
    EXPECT_TRUE(client.GetChannel()->Send());
    // Two events before one Send, so they must share the second line.
    client.TrackEvent(u"Two", {}, {{u"m", 2}});
    client.TrackEvent(u"Three", {}, {});
    EXPECT_TRUE(client.GetChannel()->Send());

    EXPECT_EQ(win::machine::telemetryLogPath(), machine.path() / "telemetry.log");
    std::ifstream log(win::machine::telemetryLogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u);
    // The raw text is read here, without Python's sorting, so this depends on the channel writing
    // name as the first key.
    EXPECT_TRUE(lines[0].starts_with("[{\"name\":")) << lines[0];
    EXPECT_NE(lines[0].find("\"properties\":{\"a\":\"b\"}"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"name\":\"Two\""), std::string::npos);
    EXPECT_NE(lines[1].find("},{"), std::string::npos) << "two envelopes in one body";
    EXPECT_TRUE(lines[1].ends_with("}]"));
}

} // namespace
