// PerformanceScopes: the records of timing scopes in the order they started,
// with the lowest and highest counts and the earliest and latest local times
// they span, all under one lock. Records are owned here; the scope that
// created a record writes its end fields before it takes the lock.
//
// The list is bounded: when it holds kMaximumRecords records, adding one more
// first drops the oldest half of the completed records (records still open
// stay, as their scopes hold them), so a long-running process keeps at most
// kMaximumRecords records plus those of scopes still open. The ranges keep
// what the dropped records spanned.
//
// A list that is not valid (not built yet, or destroyed) makes the timing
// notifications do nothing.
#pragma once

#include "CorvaneExport.h"
#include "diagnostics/PerformanceScopeDataType.h"
#include "text/CriticalResource.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class KELVO_API PerformanceScopes {
public:
    static constexpr std::size_t kMaximumRecords = 65536;

    PerformanceScopes();
    ~PerformanceScopes();
    PerformanceScopes(const PerformanceScopes&) = delete;
    PerformanceScopes& operator=(const PerformanceScopes&) = delete;

    bool IsValid() const noexcept { return m_valid; }
    // Takes the record (the pointer is emptied) and returns its address.
    PerformanceScopeDataType* addScopeData(std::unique_ptr<PerformanceScopeDataType>& record);
    // Under the lock: the scope count at end, completed, and the ranges.
    void completeScopeData(PerformanceScopeDataType& record);

    std::size_t GetRecordCount();
    // A copy of the record at a position, for reports and tests.
    PerformanceScopeDataType GetRecord(std::size_t position);
    std::int64_t GetLowestCount();
    std::int64_t GetHighestCount();
    std::uint64_t GetEarliestTime();
    std::uint64_t GetLatestTime();

private:
    void widenRanges(const PerformanceScopeDataType& record) noexcept;
    void dropOldestCompletedRecords();

    bool m_valid;
    CriticalResource m_lock;
    std::int64_t m_lowestCount;
    std::int64_t m_highestCount;
    std::uint64_t m_earliestTime;
    std::uint64_t m_latestTime;
    std::deque<std::unique_ptr<PerformanceScopeDataType>> m_records;
    // Nothing in the library fills this list.
    std::vector<std::unique_ptr<std::vector<std::uint32_t>>> m_valueLists;
    std::uint32_t m_recordsAdded = 0;
};

// The library's own list, built at load (which also fixes the timer source).
extern KELVO_API PerformanceScopes gUtilitiesDllPerformanceScopes;
