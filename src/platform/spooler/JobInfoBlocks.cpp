/*
 * Lays out job records as JOB_INFO structures in one flat buffer, with the strings they point to
 * behind the last structure. size measures the block and write fills it; both must be given the
 * same level, jobs and driver name, because write checks no bounds. Within write, one TextArea
 * runs through all jobs, so the texts follow each other without gaps while the records advance in
 * fixed steps. Submission times are converted from ticks to calendar fields on the way.
 */
#include "platform/spooler/JobInfoBlocks.h"

#include "platform/spooler/PrintJobs.h"

#include <cstring>

namespace win::spooler {

namespace {

constexpr std::u16string_view kPrintProcessor = u"winprint";

std::size_t textBytes(std::u16string_view text) noexcept {
    return (text.size() + 1) * sizeof(WCHAR);
}

// Whatever is not level 1 is treated as level 2, so callers have to refuse other levels with
// isKnownLevel first.
std::size_t recordSize(DWORD level) noexcept {
    return level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
}

std::size_t textsSize(DWORD level, const JobRecord& job, const std::u16string& driver) noexcept {
    std::size_t bytes = textBytes(job.printerName) + textBytes(job.machineName) +
                        textBytes(job.userName) + textBytes(job.document) + textBytes(job.datatype);
    // The user name is counted a second time because levelTwo also writes it as pNotifyName. A
    // text added to levelOne or levelTwo must be added here too, or write runs past the measured
    // size.
    if (level == 2) {
        bytes += textBytes(job.userName) + textBytes(kPrintProcessor) + textBytes(job.parameters) +
                 textBytes(driver);
    }
    return bytes;
}

// FILETIME ticks to a UTC calendar time (days to civil date after
// H. Hinnant's algorithm, counted from 1970-01-01).
SYSTEMTIME calendarTime(std::int64_t ticks) noexcept {
    constexpr std::int64_t kTicksPerMillisecond = 10'000;
    constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
    std::int64_t milliseconds = (ticks - kTicksTo1970) / kTicksPerMillisecond;
    std::int64_t days = milliseconds / 86'400'000;
    std::int64_t ofDay = milliseconds % 86'400'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. One
    // millisecond before 1970 gives days 0 and ofDay -1, corrected to day -1 and 86,399,999, the
    // last millisecond of 1969-12-31.
    if (ofDay < 0) {
        ofDay += 86'400'000;
        --days;
    }
    SYSTEMTIME time{};
    // Adding 11, which is 4 + 7, keeps the sum positive for negative remainders: day 0 gives 4,
    // Thursday, and day -1 gives 10 % 7 = 3, Wednesday.
    time.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    // Moves the origin to 0000-03-01. With years starting in March the leap day comes last and
    // does not shift the other months. An era is the 400-year cycle of 146,097 days; day 0 gives z
    // = 719,468, era 4 and dayOfEra 135,080.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t dayOfEra = z - era * 146'097;
    // Takes out the leap days before dividing by 365. For 1970-01-01 this is (135,080 - 92 + 3 -
    // 0) / 365 = 369, and dayOfYear becomes 306, counted from 1 March.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. Day 306 gives monthIndex 10 and day 1, and the index maps to month 1,
    // January.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, hence the added 1: 369 + 4 * 400
    // + 1 = 1970.
    time.wYear = static_cast<WORD>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(ofDay / 3'600'000);
    time.wMinute = static_cast<WORD>(ofDay / 60'000 % 60);
    time.wSecond = static_cast<WORD>(ofDay / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(ofDay % 1000);
    return time;
}

// Copies texts behind the records and hands out where each went.
class TextArea {
public:
    explicit TextArea(BYTE* start) noexcept : next_(start) {}
    LPWSTR put(std::u16string_view text) noexcept {
        auto* placed = reinterpret_cast<LPWSTR>(next_);
        std::memcpy(next_, text.data(), text.size() * sizeof(WCHAR));
        // A string_view need not end in a NUL, so the terminator is written separately; textBytes
        // counts it when the cursor moves on.
        placed[text.size()] = 0;
        next_ += textBytes(text);
        return placed;
    }

private:
    BYTE* next_;
};

JOB_INFO_1W levelOne(const JobRecord& job, TextArea& texts) noexcept {
    // Members not assigned below stay null or zero, so no stray stack contents reach the caller.
    JOB_INFO_1W record{};
    record.JobId = job.id;
    record.pPrinterName = texts.put(job.printerName);
    record.pMachineName = texts.put(job.machineName);
    record.pUserName = texts.put(job.userName);
    record.pDocument = texts.put(job.document);
    record.pDatatype = texts.put(job.datatype);
    record.Status = job.status;
    record.Priority = job.priority;
    record.Position = job.position;
    record.Submitted = calendarTime(job.submitted);
    return record;
}

JOB_INFO_2W levelTwo(const JobRecord& job, const std::u16string& driver, TextArea& texts) noexcept {
    JOB_INFO_2W record{};
    record.JobId = job.id;
    record.pPrinterName = texts.put(job.printerName);
    record.pMachineName = texts.put(job.machineName);
    record.pUserName = texts.put(job.userName);
    record.pDocument = texts.put(job.document);
    record.pNotifyName = texts.put(job.userName);
    record.pDatatype = texts.put(job.datatype);
    record.pPrintProcessor = texts.put(kPrintProcessor);
    record.pParameters = texts.put(job.parameters);
    record.pDriverName = texts.put(driver);
    record.Status = job.status;
    record.Priority = job.priority;
    record.Position = job.position;
    record.Size = job.size;
    record.Submitted = calendarTime(job.submitted);
    return record;
}

} // namespace

std::size_t JobInfoBlocks::size(DWORD level, std::span<const JobRecord> jobs,
                                const std::u16string& driverName) noexcept {
    std::size_t bytes = recordSize(level) * jobs.size();
    for (const JobRecord& job : jobs) {
        bytes += textsSize(level, job, driverName);
    }
    return bytes;
}

void JobInfoBlocks::write(DWORD level, std::span<const JobRecord> jobs,
                          const std::u16string& driverName, BYTE* buffer) noexcept {
    // Texts start behind the space for all records, not just the first, since later records are
    // written after earlier texts.
    TextArea texts(buffer + recordSize(level) * jobs.size());
    BYTE* record = buffer;
    for (const JobRecord& job : jobs) {
        if (level == 1) {
            const JOB_INFO_1W info = levelOne(job, texts);
            // The pointers inside info already refer to the caller's buffer, so copying the
            // structure bytewise keeps them valid.
            std::memcpy(record, &info, sizeof info);
        } else {
            const JOB_INFO_2W info = levelTwo(job, driverName, texts);
            std::memcpy(record, &info, sizeof info);
        }
        record += recordSize(level);
    }
}

} // namespace win::spooler
