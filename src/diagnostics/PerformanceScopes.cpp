/*
 * Keeps timing records in one list and tracks the span of counts and local times they cover.
 * addScopeData takes over a record when its scope starts and hands back its address; the scope
 * later passes that record to completeScopeData, which marks it as finished and so open to
 * removal. Both widen the ranges through widenRanges, under the same lock that the getters take.
 */
#include "diagnostics/PerformanceScopes.h"

#include "diagnostics/PerformanceTimerSource.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/LocalTime.h"
#include "platform/kernel/SystemTime.h"

#include <algorithm>

PerformanceScopes gUtilitiesDllPerformanceScopes;

namespace {

// 0 for an empty SYSTEMTIME or one that does not convert.
std::uint64_t fileTimeOf(const win::SYSTEMTIME& time) noexcept {
    // A zeroed SYSTEMTIME stands for an end time not yet written, and the 0 returned for it tells
    // widenRanges to skip it.
    if ((time.wYear | time.wMonth | time.wDayOfWeek | time.wDay | time.wHour | time.wMinute |
         time.wSecond | time.wMilliseconds) == 0) {
        return 0;
    }
    win::FILETIME converted{};
    if (win::SystemTimeToFileTime(&time, &converted) == win::FALSE) {
        return 0;
    }
    return static_cast<std::uint64_t>(converted.dwHighDateTime) << 32 | converted.dwLowDateTime;
}

std::uint64_t localTimeNow() noexcept {
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return fileTimeOf(now);
}

} // namespace

// The second member of each range copies the first, which relies on the declaration order in the
// class: m_lowestCount before m_highestCount, m_earliestTime before m_latestTime.
PerformanceScopes::PerformanceScopes()
    : m_valid(true), m_lowestCount(PerformanceTimerSource::ReadCount()),
      m_highestCount(m_lowestCount), m_earliestTime(localTimeNow()), m_latestTime(m_earliestTime) {}

PerformanceScopes::~PerformanceScopes() {
    const CriticalResource::Lock hold(m_lock);
    m_valid = false;
    m_records.clear();
    m_valueLists.clear();
}

PerformanceScopeDataType*
PerformanceScopes::addScopeData(std::unique_ptr<PerformanceScopeDataType>& record) {
    const CriticalResource::Lock hold(m_lock);
    if (m_records.size() >= kMaximumRecords) {
        dropOldestCompletedRecords();
    }
    // The list holds pointers, so the address returned stays good when the deque shifts its
    // elements; record must not be null.
    m_records.push_back(std::move(record));
    PerformanceScopeDataType& added = *m_records.back();
    added.index = m_recordsAdded++;
    widenRanges(added);
    return &added;
}

void PerformanceScopes::dropOldestCompletedRecords() {
    const auto half = static_cast<std::ptrdiff_t>(m_records.size() / 2);
    const auto oldestHalfEnd = m_records.begin() + half;
    // Looks only at the older half of the list and keeps its open records, in order. If the first
    // 65536 records are all completed, 32768 go, and the next record gets index 65536 but position
    // 32768.
    m_records.erase(std::remove_if(m_records.begin(), oldestHalfEnd,
                                   [](const auto& record) { return record->completed; }),
                    oldestHalfEnd);
}

void PerformanceScopes::completeScopeData(PerformanceScopeDataType& record) {
    const CriticalResource::Lock hold(m_lock);
    record.scopeCountAtEnd = static_cast<std::uint32_t>(m_records.size());
    // From here on a later addScopeData may free the record, so the scope must not use it after
    // this call.
    record.completed = true;
    widenRanges(record);
}

void PerformanceScopes::widenRanges(const PerformanceScopeDataType& record) noexcept {
    for (const std::int64_t count : {record.startCount, record.endCount}) {
        if (count == 0) {
            continue;
        }
        if (m_lowestCount == 0 || m_lowestCount >= count) {
            m_lowestCount = count;
        }
        if (m_highestCount < count) {
            m_highestCount = count;
        }
    }
    for (const std::uint64_t time : {fileTimeOf(record.startTime), fileTimeOf(record.endTime)}) {
        if (time == 0) {
            continue;
        }
        if (m_earliestTime > time) {
            m_earliestTime = time;
        }
        if (m_latestTime < time) {
            m_latestTime = time;
        }
    }
}

std::size_t PerformanceScopes::GetRecordCount() {
    const CriticalResource::Lock hold(m_lock);
    return m_records.size();
}

PerformanceScopeDataType PerformanceScopes::GetRecord(std::size_t position) {
    const CriticalResource::Lock hold(m_lock);
    // Copied under the lock, so the result outlives a later drop; at throws std::out_of_range for
    // a position past the end.
    return *m_records.at(position);
}

std::int64_t PerformanceScopes::GetLowestCount() {
    const CriticalResource::Lock hold(m_lock);
    return m_lowestCount;
}

std::int64_t PerformanceScopes::GetHighestCount() {
    const CriticalResource::Lock hold(m_lock);
    return m_highestCount;
}

std::uint64_t PerformanceScopes::GetEarliestTime() {
    const CriticalResource::Lock hold(m_lock);
    return m_earliestTime;
}

std::uint64_t PerformanceScopes::GetLatestTime() {
    const CriticalResource::Lock hold(m_lock);
    return m_latestTime;
}
