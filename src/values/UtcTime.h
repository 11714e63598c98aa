// UtcTime: the library's time value, one instant held as a broken-down UTC time
// together with the zone offset in which it was originally expressed and
// whether that offset is known. It converts between UTC, the machine's current
// zone and the original zone, to and from time values, moves by seconds to
// days, measures the distance between two clocks, formats with the runtime's
// wide strftime and reads and writes ISO 8601 text.
//
// The runtime's time conversions are not safe to run concurrently, so every
// call to them here runs under one process-wide lock, the time lock, which is
// also what the exported ThreadSafe_* members and C functions take.
//
// Zone pairs (hours, minutes) are as the machine reports them: (-5, 0) is five
// hours west of UTC, (5, 30) five and a half hours east.
//
// The current zone rule: "the current zone" is always the current zone pair,
// the offset in effect now (daylight time included when it is in effect now),
// whatever the season of the date at hand. Showing a UTC time in the current
// zone adds it; reading local fields (SetWithTmStructInCurrentTimeZone, ISO
// 8601 text without a zone) subtracts it. So a time shown in the current zone
// and read back gives the same instant, in either season.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "text/CriticalResource.h"

#include <cstdint>
#include <ctime>

class TimeZonePair;

class KELVO_API UtcTime {
public:
    // The current time, with the current zone as its known original zone.
    UtcTime();
    // The current time, then the ISO 8601 text read into it (converted to UTC);
    // a text that cannot be read leaves the current time.
    explicit UtcTime(const CXString& iso8601Text);
    UtcTime(const UtcTime& other) = default;
    UtcTime(UtcTime&& other) noexcept = default;
    UtcTime& operator=(const UtcTime& other) = default;
    UtcTime& operator=(UtcTime&& other) noexcept = default;
    ~UtcTime() = default;

    // The UTC fields (seconds to year) and the inDaylight flag; the zone fields
    // are not compared.
    bool operator==(const UtcTime& other) const noexcept;
    bool operator<(const UtcTime& other) const noexcept;

    void SetToCurrentTime();
    // The offset becomes 0 and unknown.
    void SetWithTime64(const std::int64_t& time);
    // Reads the fields as the wall clock of the current zone pair (the current
    // zone rule above); the original zone becomes that pair, known, with the
    // daylight flag of now. Nothing changes when the instant lies outside the
    // runtime's range.
    void SetWithTmStructInCurrentTimeZone(const std::tm& local);
    // Keeps the wall clock in the original zone and moves the instant; returns
    // whether anything changed.
    bool SetOriginalTimeZoneOffset(int minutes);

    // Seconds since 1970-01-01 00:00:00 UTC (-1 when out of the runtime's range).
    std::int64_t GetAsTime64() const;
    win::LONG GetAsTime32() const;

    std::tm GetTimeInUtc() const;
    std::tm GetTimeInCurrentTimeZone() const;
    std::tm GetTimeInOriginalTimeZone(bool& known, int& offset, bool& inDaylight) const;

    // The zone fields never change.
    void ModifyTimeInSeconds(int seconds);
    void ModifyTimeInMinutes(int minutes);
    void ModifyTimeInHours(int hours);
    void ModifyTimeInDays(int days);

    // Moves a time that is not from now to now + 1 day to the same local hour
    // and minute today or, when that has passed, tomorrow; true when moved.
    bool EnsureTimeIsWithinOneDayAfterCurrentTime();

    // other minus this, in seconds (truncated to 32 bits): between the instants,
    // and between the two wall clocks in their original zones.
    int GetDeltaInSecondsBetweenTwoClocksUsingUTC(const UtcTime& other) const;
    int GetDeltaInSecondsBetweenTwoClocks(const UtcTime& other) const;

    // The runtime's wide strftime in the user's locale; empty when the format is
    // invalid or the text would exceed 259 characters.
    CXString FormatTimeInUtc(const CXString& format) const;
    CXString FormatTimeInCurrentTimeZone(const CXString& format) const;
    CXString FormatTimeInOriginalTimeZone(const CXString& format) const;

    static void UnitTest();
    // Writes nothing.
    void Dump(DumpArgs arguments) const;

    // ISO 8601 text: "2024-03-05T03:38:09-03:30", "2024-03-05T07:08:09Z".
    CXString GetAsIso8601String() const;
    CXString GetAsIso8601StringInUTC() const;
    CXString GetAsIso8601StringInOriginalTimeZone(bool& known, int& offset, bool& inDaylight) const;
    // Reads the text into this object (into UTC when convertToUtc); false, with
    // nothing changed, when the text is malformed or cannot be converted.
    bool SetWithIso8601String(const CXString& text, bool convertToUtc);
    // The parser: false, with no output written, for a malformed text. A year
    // 50 or more years from this object's year keeps this object's year.
    bool ConvertIso8601StringToTmStructInUtc(const CXString& text, std::tm& out, bool& known,
                                             int& offset, bool convertToUtc) const;
    // "<ISO text in the current zone> [time zone minutes: <offset> (known|unknown)]"
    CPString GetDumpDisplayString(bool unused) const;

    // The current zone: hours and minutes east of UTC including inDaylight time
    // when it is in effect, and whether it is.
    static void GetCurrentTimeZoneInformation(win::LONG& hours, win::LONG& minutes,
                                              bool& inDaylight);
    // The instant of a UTC broken-down time shifted by the given zone pair
    // relative to the current pair: the true UTC instant of the fields plus
    // (seconds of the given pair - seconds of the current pair). With the
    // current pair it is the plain UTC instant. The daylight flag is not used
    // (a pair already includes daylight time). -1 when the fields or the
    // result lie outside the runtime's range.
    static std::int64_t GetTime64FromUtcTmStruct(const std::tm& utc, win::LONG hours,
                                                 win::LONG minutes, bool inDaylight);
    static win::LONG GetTime32FromUtcTmStruct(const std::tm& utc, win::LONG hours,
                                              win::LONG minutes, bool inDaylight);
    // Adds seconds to a UTC broken-down time; hours and minutes do not matter.
    static void ModifyTimeInSeconds(std::tm& utc, win::LONG hours, win::LONG minutes, int seconds);
    static CXString FormatTmStruct(const std::tm& time, const CXString& format);

    // The runtime conversions under the time lock. The breakdowns copy the nine
    // fields into out and return true, or leave out untouched and return false;
    // the makers normalise the fields in place and return -1 on failure.
    static bool ThreadSafe_gmtime(const std::int64_t& time, std::tm& out);
    static bool ThreadSafe_gmtime64(const std::int64_t& time, std::tm& out);
    static bool ThreadSafe_localtime(const std::int64_t& time, std::tm& out);
    static bool ThreadSafe_localtime64(const std::int64_t& time, std::tm& out);
    static std::int64_t ThreadSafe_mktime(std::tm& local);
    static std::int64_t ThreadSafe_mktime64(std::tm& local);
    static win::LONG ThreadSafe_mktime32(std::tm& local);

    // The time lock. Callers that make runtime time conversions of their own
    // hold it around each one; it is never held across two of them. It is
    // built by the library's load-order place before any static object of the
    // library, and deleted there after the last one is gone.
    static CriticalResource m_StaticLibCriticalResource;

private:
    static std::tm ConvertUtcTmStructToTmStructForSpecificTimeZone(const std::tm& utc,
                                                                   win::LONG hours,
                                                                   win::LONG minutes,
                                                                   bool inDaylight);
    static CXString BuildIso8601String(const std::tm& time, win::LONG hours, win::LONG minutes);
    bool WalkBufferToParseTimeZoneInformation(const win::WCHAR*& cursor, int& remaining,
                                              bool& zoneGiven, win::LONG& hours, win::LONG& minutes,
                                              int& daylightOut) const;
    static void UtcTimeInvalidParameterHandler(const win::WCHAR* expression,
                                               const win::WCHAR* function, const win::WCHAR* file,
                                               unsigned int line, std::uintptr_t reserved);

    // _mkgmtime64 / _mkgmtime32 under the time lock (-1 on failure).
    static std::int64_t makeTime64FromUtc(std::tm utc);
    static win::LONG makeTime32FromUtc(std::tm utc);
    // The fields read as a UTC wall clock, in seconds since 1970-01-01 00:00:00,
    // by plain arithmetic: no range limit applies.
    static std::int64_t wallClockSeconds(const std::tm& fields);
    // The instant of UTC fields moved by the given pair less the current one;
    // -1 when the fields have no instant or the result lies beyond 0..limit.
    static std::int64_t shiftedInstant(const std::tm& utc, win::LONG hours, win::LONG minutes,
                                       std::int64_t limit);
    static TimeZonePair currentZonePair(bool& inDaylight);
    void setUtcFromTime64(std::int64_t time);
    // The UTC fields moved by seconds; unchanged when they have no instant.
    void moveBySeconds(std::int64_t seconds);

    std::tm m_tmUtc{};
    std::int32_t m_originalOffsetMinutes = 0;
    bool m_originalOffsetKnown = false;
    bool m_originalDaylight = false;
};
