/*
 * Timing scopes are run here against a clock that moves only when a test advances it, so durations
 * and message texts can be compared exactly. Starting a scope raises the manager's timing level
 * and adds a record; with measurement on, ending it on the main thread lowers the level, completes
 * the record and may produce warnings about unmeasured time. The fixture's recorder collects the
 * offered messages in order. Further tests cover the category filter, the tick conversions and the
 * limit on stored records.
 */
#include "diagnostics/DebugMessageManager.h"
#include "diagnostics/DebugMessageCategoryFilter.h"
#include "diagnostics/KelvoTimingScope.h"
#include "diagnostics/PerformanceScopes.h"
#include "diagnostics/PerformanceTimerSource.h"
#include "diagnostics/TimingMessageLog.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/machine/PerformanceClock.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kMillisecond = 1'000'000; // of the held clock, in nanoseconds

// Owns copies of both strings, so an entry stays valid after the recorder call has returned.
struct Offered {
    std::string function;
    std::string text;
};

class DebugMessageManagerTest : public corvane::testing::FreshMachineTest {
protected:
    // The clock starts at 3,600,000 ms, one hour. The first scope in a test sees that hour as the
    // gap since the last snapshot, which explains the numbers in the first warning.
    DebugMessageManagerTest() : m_clock(3'600'000 * kMillisecond) {
        TimingMessageLog::SetRecorder([this](const char* function, const std::string& text) {
            m_offered.push_back({function, text});
        });
    }
    // The recorder captures this and writes to m_offered, so it has to be removed before the
    // members are destroyed.
    ~DebugMessageManagerTest() override { TimingMessageLog::SetRecorder(nullptr); }

    void advance(std::int64_t milliseconds) {
        win::machine::advanceHeldPerformanceClock(milliseconds * kMillisecond);
    }
    // A timing scope of the given length around what body does.
    template <class Body>
    void timed(const char* function, std::int64_t milliseconds, Body body) {
        KelvoTimingScope scope;
        const std::uint64_t category = KC_UTILDLL;
        const std::uint64_t zero = 0;
        // The scope starts before body runs, so scopes opened in body are nested one level deeper.
        scope.InitiateTiming(m_manager, m_scopes, "F.cpp", 1, function, 0, category, zero, zero,
                             CPString(), false, false);
        body();
        // Added after body and before the scope ends: the total is the time body takes plus this
        // amount.
        advance(milliseconds);
    }
    bool offeredContaining(const std::string& text) const {
        for (const Offered& o : m_offered) {
            if (o.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before the manager, so the clock is already held when the manager is constructed
    // and is released after the manager is gone.
    win::machine::ScopedPerformanceClock m_clock;
    DebugMessageManager m_manager;
    PerformanceScopes m_scopes;
    std::vector<Offered> m_offered;
};

TEST_F(DebugMessageManagerTest, CountersStepOnTheMainThreadOnlyAndNeverGoBelowZero) {
    EXPECT_TRUE(m_manager.IsInitialized());
    EXPECT_TRUE(m_manager.IsEnabled());
    // The level is already 0, so this step has to be ignored rather than give -1.
    m_manager.DecrementIndentLevel();
    EXPECT_EQ(m_manager.GetIndentLevel(), 0);
    m_manager.IncrementDisableCount();
    m_manager.IncrementTimingLevel();
    EXPECT_FALSE(m_manager.IsEnabled());
    // None of these steps may count: the timing level stays at 1 instead of 2, the disable count
    // is not lowered, and the indent level remains 0.
    std::thread([this] {
        m_manager.IncrementTimingLevel();
        m_manager.DecrementDisableCount();
        m_manager.IncrementIndentLevel();
    }).join();
    EXPECT_EQ(m_manager.GetTimingLevel(), 1);
    EXPECT_FALSE(m_manager.IsEnabled());
    EXPECT_EQ(m_manager.GetIndentLevel(), 0);
    m_manager.DecrementDisableCount();
    EXPECT_TRUE(m_manager.IsEnabled());
}

TEST(DebugMessageCategoryFilter, FollowsTheCategoryRule) {
    struct Case {
        std::uint64_t allowed;
        bool subsetOnly;
        std::uint64_t mask;
        bool tracing;
        bool expected;
    };
    // With subsetOnly off, a bit outside allowed blocks the mask, so KC_UTILDLL alone refuses
    // KC_UTILDLL | KC_COMPRESS; KC_ERR gets through with the same extra bit. With subsetOnly on,
    // one shared bit is enough, which is the looser rule. A trace mask is refused when tracing is
    // off even if its category is allowed.
    for (const Case c : {
             Case{0, false, 0, true, true},
             Case{0, false, 0, false, true},
             Case{KC_TRACE, true, KC_TRACE, false, false},
             Case{KC_TRACE, false, KC_TRACE, true, true},
             Case{KC_ERR, false, KC_ERR | KC_COMPRESS, true, true},
             Case{KC_UTILDLL, false, KC_UTILDLL | KC_COMPRESS, true, false},
             Case{KC_UTILDLL, true, KC_UTILDLL | KC_COMPRESS, true, true},
             Case{KC_UTILDLL, true, KC_COMPRESS, true, false},
         }) {
        EXPECT_EQ(DebugMessageCategoryFilter(c.allowed, c.subsetOnly).Allows(c.mask, c.tracing),
                  c.expected)
            << c.allowed << " " << c.subsetOnly << " " << c.mask << " " << c.tracing;
    }
}

TEST_F(DebugMessageManagerTest, AllowsMaskZeroButNoTracingWhenTracingIsOff) {
    // An arbitrary marker: the refused trace message must leave this argument unchanged.
    std::uint64_t second = 77;
    EXPECT_TRUE(m_manager.AllowsMessageWithTheseCategories(0, second));
    m_manager.GetDebugMessageConfiguration().SetTracingEnabled(false);
    const std::uint64_t trace = KC_TRACE;
    EXPECT_FALSE(m_manager.AllowsMessageWithTheseCategories(trace, second));
    EXPECT_EQ(second, 77u);
    // The logging configuration has no destination: nothing else passes.
    const std::uint64_t utility = KC_UTILDLL;
    EXPECT_FALSE(m_manager.AllowsMessageWithTheseCategories(utility, second));
}

TEST_F(DebugMessageManagerTest, UnmeasuredTimeAboveTheThresholdIsWarnedAbout) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    // Outer spends 100 ms before Inner1, 100 between the two, 100 at its end and 200 inside them,
    // 500 in all. The inner scopes account for 200, which leaves 300 unmeasured, above the default
    // threshold of 200.
    timed("Outer", 100, [&] {
        advance(100);
        timed("Inner1", 100, [] {});
        advance(100);
        timed("Inner2", 100, [] {});
    });
    const std::string expected =
        "**** There are 300.00ms of unmeasured time as measured by scopes embedded within this "
        "one, 200.00ms, and total time spent in this scope, 500.00ms. This is larger than the "
        "threshhold, 200ms. There's significant unaccounted for time here.\r\n";
    // Counted from the end, because gap warnings at the scope starts come earlier in the list: the
    // hour before Outer and the 100 ms before each inner scope exceed the 50 ms limit.
    ASSERT_GE(m_offered.size(), 3u);
    const std::size_t last = m_offered.size() - 1;
    EXPECT_EQ(m_offered[last - 2].text, "\r\n\r\n");
    EXPECT_EQ(m_offered[last - 1].text, expected);
    EXPECT_EQ(m_offered[last - 1].function, "DebugMessageManager::NotifyTimingScopeEnded");
    EXPECT_EQ(m_offered[last].text, "") << "the closing message";
    EXPECT_EQ(m_manager.GetTimingLevel(), 0);

    ASSERT_EQ(m_scopes.GetRecordCount(), 3u);
    // Records are added when a scope starts, so Outer has index 0 although it ends last. By then
    // both inner records exist, hence its scope count of 3.
    const PerformanceScopeDataType outer = m_scopes.GetRecord(0);
    EXPECT_TRUE(outer.completed);
    EXPECT_EQ(outer.levelAtStart, 0);
    EXPECT_DOUBLE_EQ(outer.elapsedMicroseconds, 500000.0);
    EXPECT_EQ(outer.scopeCountAtEnd, 3u);
    EXPECT_EQ(m_scopes.GetRecord(2).levelAtStart, 1);
    EXPECT_EQ(m_scopes.GetRecord(2).index, 2u);
}

TEST_F(DebugMessageManagerTest, MeasuredInnerScopesOrNoneGiveNoWarning) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    // The total is 100 + 175 + 175 + 50 = 500 ms with 350 measured; the remaining 150 stays under
    // the threshold of 200.
    timed("Outer", 50, [&] {
        advance(100);
        timed("Inner1", 175, [] {});
        timed("Inner2", 175, [] {});
    });
    // All 500 ms are unmeasured here, but without inner scopes there is nothing to compare
    // against, so no warning follows.
    timed("Alone", 500, [] {});
    EXPECT_FALSE(offeredContaining("as measured by scopes embedded"));
}

TEST_F(DebugMessageManagerTest, TheFirstScopesGapIsWarnedAboutAndTheNextIsNot) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    timed("First", 10, [] {});
    ASSERT_EQ(m_offered.size(), 3u);
    EXPECT_EQ(m_offered[0].text, "\r\n\r\n");
    EXPECT_EQ(m_offered[1].text,
              "**** There are 3600000.00ms of unmeasured time between the end of the last "
              "snapshot and the start of this snapshot. This is larger than the threshhold, 50ms. "
              "There's significant unaccounted for time here.\r\n");
    // The warning brings the start message, whose message is empty: no ": ".
    EXPECT_EQ(m_offered[2].text, "*PERF L0* Starting (3600000ms since last snapshot) First");
    // Dropping the first scope's messages lets the check below speak for the second one alone. It
    // starts at the moment the first ended, a gap of 0 ms against a limit of 50.
    m_offered.clear();
    timed("Second", 10, [] {});
    EXPECT_TRUE(m_offered.empty());
}

TEST_F(DebugMessageManagerTest, AScopeEndedOnAnotherThreadCompletesOnlyItsRecord) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    // Held by pointer so that the test can choose the thread on which the timing ends;
    // construction alone starts it.
    auto worker = std::make_unique<KelvoTimingWorker>(
        m_manager, m_scopes, "F.cpp", 1, "f", 0, std::uint64_t{KC_UTILDLL}, std::uint64_t{0},
        std::uint64_t{0}, CPString("m"), false, false);
    EXPECT_EQ(m_manager.GetTimingLevel(), 1);
    // Destroying the worker elsewhere completes its record, but the level is not lowered because
    // the counters ignore other threads. The join makes the results visible to the checks.
    std::thread([&] { worker.reset(); }).join();
    EXPECT_EQ(m_manager.GetTimingLevel(), 1);
    EXPECT_EQ(m_manager.GetDebugMessageConfiguration().GetCountOfTimingLevels(), 1u);
    EXPECT_TRUE(m_scopes.GetRecord(0).completed);
}

TEST_F(DebugMessageManagerTest, WithMeasurementOffTheEndIsNotReported) {
    {
        KelvoTimingScope scope;
        scope.InitiateTiming(m_manager, m_scopes, "F.cpp", 1, "f", 0, std::uint64_t{KC_UTILDLL},
                             std::uint64_t{0}, std::uint64_t{0}, CPString(), false, false);
        EXPECT_TRUE(scope.IsTimingInitiated());
    }
    // Starting raised the level even with measurement off, and the end does not lower it again, so
    // the level stays at 1 and the record remains open.
    EXPECT_EQ(m_manager.GetTimingLevel(), 1);
    EXPECT_FALSE(m_scopes.GetRecord(0).completed);
}

TEST_F(DebugMessageManagerTest, ASecondInitiationStartsBeforeTheFirstEnds) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    KelvoTimingScope scope;
    const std::uint64_t zero = 0;
    scope.InitiateTiming(m_manager, m_scopes, "F.cpp", 1, "a", 0, zero, zero, zero, CPString(),
                         false, false);
    // The new timing begins while the old one still runs, so its record starts at level 1. The old
    // one then ends, which takes the level from 2 back to 1.
    scope.InitiateTiming(m_manager, m_scopes, "F.cpp", 2, "b", 0, zero, zero, zero, CPString(),
                         false, false);
    EXPECT_EQ(m_scopes.GetRecord(1).levelAtStart, 1) << "the first scope had already ended";
    EXPECT_TRUE(m_scopes.GetRecord(0).completed);
    EXPECT_EQ(m_manager.GetTimingLevel(), 1);
}

TEST(PerformanceTimerSource, ConversionsDivideFirstOnlyWhereTheProductWouldOverflow) {
    const double f = static_cast<double>(PerformanceTimerSource::Frequency());
    // 9223372036854775 is the largest 64-bit signed value divided by 1000, rounded down. At this
    // count the division comes first; one below it, the integer product is formed first. The two
    // orders can round differently, so each expectation repeats the order it checks.
    EXPECT_EQ(PerformanceTimerSource::MillisecondsOf(9223372036854775),
              9223372036854775.0 / f * 1000.0);
    EXPECT_EQ(PerformanceTimerSource::MillisecondsOf(9223372036854774),
              static_cast<double>(9223372036854774LL * 1000) / f);
    // The same limit for a factor of 1,000,000, applied to the difference: starting at 0 reaches
    // it, while starting at 1 gives 9223372036853 and multiplies first.
    EXPECT_EQ(PerformanceTimerSource::ElapsedMicroseconds(0, 9223372036854),
              9223372036854.0 / f * 1000000.0);
    EXPECT_EQ(PerformanceTimerSource::ElapsedMicroseconds(1, 9223372036854),
              static_cast<double>(9223372036853LL * 1000000) / f);
    EXPECT_TRUE(PerformanceTimerSource::UsesPerformanceCounter());
}

TEST(PerformanceScopes, TheRecordListIsBounded) {
    PerformanceScopes scopes;
    auto open = std::make_unique<PerformanceScopeDataType>();
    open->startCount = 5;
    // Ownership moves into the list, which leaves the caller's pointer null; the returned pointer
    // is the way to reach the record afterwards.
    PerformanceScopeDataType* kept = scopes.addScopeData(open);
    EXPECT_EQ(open, nullptr);
    // Ten more than the limit, each completed at once, so the list has finished records to drop
    // while the open one must survive at index 0 and kept must stay valid.
    for (std::size_t n = 0; n < PerformanceScopes::kMaximumRecords + 10; ++n) {
        auto record = std::make_unique<PerformanceScopeDataType>();
        scopes.completeScopeData(*scopes.addScopeData(record));
    }
    EXPECT_LE(scopes.GetRecordCount(), PerformanceScopes::kMaximumRecords);
    EXPECT_FALSE(scopes.GetRecord(0).completed) << "the open record was dropped";
    EXPECT_EQ(kept->startCount, 5);
    EXPECT_EQ(scopes.GetLowestCount(), 5);
}

} // namespace
