// BiDiSchemaQuery: typed answers of the spooler's bidi channel, its binding
// as the queried queue changes, its COM apartment, and the host of the
// device's presentation URL.
#include "printing/addresses/BiDiSchemaQuery.h"

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/Bidi.h"

#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Asks a simulated spooler for bidi answers through BiDiSchemaQuery and checks the result code,
// the output and, where it matters, the spooler calls behind them. The fixture gives one queue a
// text and a number and leaves the other without answers, so a test can store its own there.
// Queries run on threads started for the purpose, because COM apartment membership belongs to a
// thread and must not leak from one test into the next. Outputs are often filled with marker
// values first, which tells a cleared output from an untouched one.
constexpr const char16_t* kUrl = BiDiSchemaQuery::kPresentationUrlSchema;
constexpr const char16_t* kText = u"\\Printer.Configuration.Name:Text";
constexpr const char16_t* kNumber = u"\\Printer.Configuration.Name:Number";
constexpr const char16_t* kSilent = u"\\Printer.Configuration.Name:Unanswered";

// Each UTF-16 unit is cut to one char, so the result is faithful for ASCII text only, which is
// what the expected values here are. The length comes from GetLength, not from a search for a
// terminator.
std::string narrow(const CXString& text) {
    return std::string(static_cast<const char16_t*>(text),
                       static_cast<const char16_t*>(text) + text.GetLength());
}

class BiDiSchemaQueryTest : public corvane::testing::FreshMachineTest {
protected:
    // Lab gets a queue but no answers: a query to it fails until a test stores one. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        for (const char16_t* name : {u"Office", u"Lab"}) {
            ASSERT_EQ(machine::addLocalPrinter({.name = name, .driverName = u"Driver"}), 0u);
        }
        ASSERT_EQ(machine::setBidiString(u"Office", kText, u"Front desk"), 0u);
        ASSERT_EQ(machine::setBidiInteger(u"Office", kNumber, 42), 0u);
    }
    // The tests run on a thread of their own, outside any apartment, unless
    // they join one.
    template <class Work>
    static void onFreshThread(Work work) {
        // Joining before the return keeps locals that the work captured by reference alive while
        // it runs. An ASSERT inside the work leaves only that lambda, not the test that started
        // it.
        std::thread(work).join();
    }
};

TEST_F(BiDiSchemaQueryTest, TypedQueriesTakeOnlyTheirOwnType) {
    struct Case {
        const char16_t* schema;
        HRESULT result;
        const char* text;
        DWORD number;
    };
    // Both typed queries run on each row. For the number row the text query still succeeds but
    // hands back an empty text, while the integer query gives 42. Only the schema without an
    // answer turns into an error.
    const Case cases[] = {
        {kText, S_OK, "Front desk", 0},
        {kNumber, S_OK, "", 42},
        {kSilent, E_FAIL, "", 0},
    };
    onFreshThread([&] {
        BiDiSchemaQuery query;
        for (const Case& c : cases) {
            // The text and the 7 below are markers. The row expects "" or 0 wherever the query has
            // nothing to give, so an output left as it was fails the test.
            CXString text(u"stale");
            EXPECT_EQ(query.QueryPrinterForBiDiString(u"Office", c.schema, text), c.result);
            EXPECT_EQ(narrow(text), c.text);
            DWORD number = 7;
            EXPECT_EQ(query.QueryPrinterForBiDiInt(u"Office", c.schema, number), c.result);
            EXPECT_EQ(number, c.number);
        }
        // The size is passed in bytes: four units make 8 bytes, which is room for three characters
        // and the terminator. "Front desk" therefore comes back as "Fro".
        WCHAR buffer[4] = {u'X', u'X', u'X', u'X'};
        EXPECT_EQ(query.QueryPrinterForBiDiString(u"Office", kNumber, buffer, sizeof(buffer)),
                  S_OK);
        EXPECT_EQ(buffer[0], u'X') << "a buffer is not written for an answer of another type";
        EXPECT_EQ(query.QueryPrinterForBiDiString(u"Office", kText, buffer, sizeof(buffer)), S_OK);
        EXPECT_EQ(std::u16string(buffer), u"Fro") << "cut to the buffer, terminated";
    });
}

TEST_F(BiDiSchemaQueryTest, RawQueryHandsOutTheFirstItemInTaskMemory) {
    onFreshThread([] {
        BiDiSchemaQuery query;
        WCHAR* schema = nullptr;
        DWORD type = 0;
        BYTE* data = nullptr;
        DWORD size = 0;
        // On success the caller owns both the schema and the data and has to release each with
        // CoTaskMemFree, as is done below.
        ASSERT_EQ(query.QueryPrinter(u"Office", kNumber, &schema, &type, &data, &size), S_OK);
        EXPECT_EQ(std::u16string(schema), kNumber);
        EXPECT_EQ(type, BIDI_INT);
        // The integer arrives as its four raw bytes, lowest first, so 42 reads as 42, 0, 0, 0.
        EXPECT_EQ(std::vector<BYTE>(data, data + size), (std::vector<BYTE>{42, 0, 0, 0}));
        CoTaskMemFree(schema);
        CoTaskMemFree(data);
        EXPECT_EQ(query.QueryPrinter(u"Office", kNumber, nullptr, &type, &data, &size), E_POINTER);
        // The schema pointer still holds the address freed above, since the call before did not
        // receive it. The null expected next shows that a failing query clears its outputs, so a
        // caller who frees them afterwards does no harm.
        EXPECT_EQ(query.QueryPrinter(u"Nobody", kNumber, &schema, &type, &data, &size), E_HANDLE);
        EXPECT_EQ(schema, nullptr);
        EXPECT_EQ(data, nullptr);
    });
}

TEST_F(BiDiSchemaQueryTest, EachQueryBindsToTheQueueItNames) {
    onFreshThread([] {
        // Calls logged while the fixture was set up must not count.
        machine::clearSpoolerCallLog();
        {
            // The inner block destroys the query before the log is read, so the calls its
            // destructor makes are in the log too.
            BiDiSchemaQuery query;
            CXString text;
            query.QueryPrinterForBiDiString(u"Office", kText, text);
            // Lab has no answer for this schema, yet the request is still sent, and that is all
            // the log needs. The same object has to let go of Office before it binds to Lab.
            query.QueryPrinterForBiDiString(u"Lab", kText, text);
        }
        EXPECT_EQ(machine::spoolerCallLog(),
                  (std::vector<std::string>{"BindDevice", "SendRecv", "UnbindDevice", "BindDevice",
                                            "SendRecv", "UnbindDevice"}));
    });
}

TEST_F(BiDiSchemaQueryTest, JoinsAnApartmentOnlyWhenTheThreadHasNone) {
    onFreshThread([] {
        // The counter is kept per thread, so the checks compare it with this starting value
        // instead of with a fixed number.
        const DWORD before = machine::coUninitializeCallsOnThisThread();
        {
            BiDiSchemaQuery query;
            DWORD number = 0;
            EXPECT_EQ(query.QueryPrinterForBiDiInt(u"Office", kNumber, number), S_OK);
            APTTYPE type{};
            APTTYPEQUALIFIER qualifier{};
            ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
            // Windows reports the first single-threaded apartment of a process as the main one.
            // Either kind is accepted because earlier threads decide which one this thread gets.
            EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA);
        }
        // Read after the query is gone: it has left the apartment it joined exactly once, and the
        // thread is outside COM again.
        EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), before + 1);
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    });
    // Here the thread is in the multithreaded apartment before the query exists. The query has to
    // work there and must not uninitialize what it did not initialize.
    onFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        const DWORD before = machine::coUninitializeCallsOnThisThread();
        {
            BiDiSchemaQuery query;
            DWORD number = 0;
            EXPECT_EQ(query.QueryPrinterForBiDiInt(u"Office", kNumber, number), S_OK);
            EXPECT_EQ(number, 42u);
        }
        EXPECT_EQ(machine::coUninitializeCallsOnThisThread(), before);
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type, APTTYPE_MTA);
        // Balances this thread's own CoInitializeEx. It comes last, as the check above needs the
        // apartment to be still there.
        CoUninitialize();
    });
}

TEST_F(BiDiSchemaQueryTest, AFailingCreationEndsTheQueryWithItsResult) {
    onFreshThread([] {
        {
            // The refusal is in place before the query is built and lasts until after it is
            // destroyed. The block ends it, so the second half can get as far as CoCreateInstance.
            const machine::ScopedFailure refused("CoInitializeEx",
                                                 static_cast<DWORD>(E_OUTOFMEMORY));
            BiDiSchemaQuery query;
            DWORD number = 7;
            EXPECT_EQ(query.QueryPrinterForBiDiInt(u"Office", kNumber, number), E_OUTOFMEMORY);
            EXPECT_EQ(number, 0u);
        }
        machine::clearSpoolerCallLog();
        const machine::ScopedFailure refused("CoCreateInstance", static_cast<DWORD>(E_FAIL));
        BiDiSchemaQuery query;
        CXString text;
        EXPECT_EQ(query.QueryPrinterForBiDiString(u"Office", kText, text), E_FAIL);
        // E_FAIL is also the result for a schema without an answer. The count of zero is what
        // shows that the query stopped before it reached the spooler.
        EXPECT_EQ(machine::spoolerCallCount(), 0u) << "nothing was sent";
    });
}

TEST_F(BiDiSchemaQueryTest, TakesTheHostOutOfThePresentationUrl) {
    struct Case {
        const char16_t* url;
        const char* host;
    };
    // Scheme, port and path are dropped. In the bracketed address the inner colons belong to the
    // host and only the one after the bracket starts a port, so "[2001:db8::5]:631" gives
    // "2001:db8::5". An empty URL is a success with an empty host.
    const Case cases[] = {
        {u"http://10.0.0.5/index.html", "10.0.0.5"},
        {u"https://printer.example.com:8443/status", "printer.example.com"},
        {u"http://[2001:db8::5]:631/ipp/print", "2001:db8::5"},
        {u"", ""},
    };
    onFreshThread([&] {
        BiDiSchemaQuery query;
        for (const Case& c : cases) {
            ASSERT_EQ(machine::setBidiString(u"Lab", kUrl, c.url), 0u);
            CXString host(u"stale");
            EXPECT_EQ(query.GetRawIpOrHostName(u"Lab", host), S_OK);
            EXPECT_EQ(narrow(host), c.host);
        }
        // The integer takes the place of the last URL stored under the same schema. The lookup
        // counts it as answered, only without a host.
        ASSERT_EQ(machine::setBidiInteger(u"Lab", kUrl, 1), 0u);
        CXString host(u"stale");
        EXPECT_EQ(query.GetRawIpOrHostName(u"Lab", host), S_OK) << "an answer of another type";
        EXPECT_EQ(narrow(host), "");
        EXPECT_EQ(query.GetRawIpOrHostName(u"Office", host), E_FAIL) << "no presentation URL";
        EXPECT_EQ(query.GetRawIpOrHostName(u"Nobody", host), E_HANDLE);
    });
}

TEST_F(BiDiSchemaQueryTest, BuffersWithoutRoomForOneUnitAreNeverWritten) {
    ASSERT_EQ(machine::setBidiString(u"Lab", kUrl, u"http://10.0.0.5/"), 0u);
    onFreshThread([] {
        BiDiSchemaQuery query;
        // One UTF-16 unit takes two bytes, so neither size has room even for a terminator. The
        // query's result is still reported, whether it succeeds or fails.
        for (const DWORD bytes : {0u, 1u}) {
            WCHAR buffer[2] = {u'X', u'X'};
            EXPECT_EQ(query.GetRawIpOrHostName(u"Lab", buffer, bytes), S_OK);
            EXPECT_EQ(buffer[0], u'X') << bytes << " bytes";
            EXPECT_EQ(query.GetRawIpOrHostName(u"Nobody", buffer, bytes), E_HANDLE);
            EXPECT_EQ(buffer[0], u'X') << bytes << " bytes, failed query";
        }
        WCHAR buffer[4] = {u'X', u'X', u'X', u'X'};
        EXPECT_EQ(query.GetRawIpOrHostName(u"Lab", buffer, sizeof(buffer)), S_OK);
        EXPECT_EQ(std::u16string(buffer), u"10.");
        // The buffer still holds "10." from the call before, so the empty first unit has to come
        // from this failing call.
        EXPECT_EQ(query.GetRawIpOrHostName(u"Nobody", buffer, sizeof(buffer)), E_HANDLE);
        EXPECT_EQ(buffer[0], u'\0') << "a failed query leaves the buffer empty";
    });
}

TEST_F(BiDiSchemaQueryTest, ThreadsAskWithQueriesOfTheirOwn) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    for (int i = 0; i < kThreads; ++i) {
        // Queues A to D answer 100 to 103. As the numbers differ, an answer that went to the wrong
        // thread would not be counted below.
        const std::u16string queue = u"Queue " + std::u16string(1, static_cast<char16_t>(u'A' + i));
        ASSERT_EQ(machine::addLocalPrinter({.name = queue, .driverName = u"Driver"}), 0u);
        ASSERT_EQ(machine::setBidiInteger(queue, kNumber, 100 + i), 0u);
    }
    std::vector<std::thread> threads;
    std::vector<int> answered(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
        // The index is copied because the loop goes on changing it. The vector is shared without a
        // lock: it has its full size already, and each thread writes only its own element.
        threads.emplace_back([i, &answered] {
            const std::u16string queue =
                u"Queue " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            BiDiSchemaQuery query;
            for (int round = 0; round < kRounds; ++round) {
                DWORD number = 0;
                if (query.QueryPrinterForBiDiInt(queue.c_str(), kNumber, number) == S_OK &&
                    number == static_cast<DWORD>(100 + i)) {
                    ++answered[i];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, std::vector<int>(kThreads, kRounds));
}

TEST_F(BiDiSchemaQueryTest, AnswersAnotherProcessStoredAreSeen) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child without running the exit handlers and buffered output it inherited
        // from the test process. The exit code carries the result back.
        _exit(machine::setBidiString(u"Lab", kUrl, u"http://10.0.0.42/") == 0 ? 0 : 1);
    }
    // The parent asks only once the child has ended, so the answer must already be stored, and the
    // time limit keeps a stuck child from blocking the run.
    ASSERT_EQ(corvane::testing::waitBounded(child, std::chrono::seconds(30)), 0);
    onFreshThread([] {
        BiDiSchemaQuery query;
        CXString host;
        EXPECT_EQ(query.GetRawIpOrHostName(u"Lab", host), S_OK);
        EXPECT_EQ(narrow(host), "10.0.0.42");
    });
}

} // namespace
