// XDateTime: a thin calendar value around one broken-down time, mostly local
// time: it takes the current or a given time, answers the time value of its
// fields, steps forward one day with its own month-length rule and formats
// itself with the runtime's wide strftime. Every runtime conversion runs under
// the time lock of UtcTime.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <cstdint>
#include <ctime>

class KELVO_API XDateTime {
public:
    // Month numbers as XDaysInMonth takes them: 1 is January (unlike tm_mon).
    enum KLV_MONTH_ENUM : int {
        KLV_JANUARY = 1,
        KLV_FEBRUARY,
        KLV_MARCH,
        KLV_APRIL,
        KLV_MAY,
        KLV_JUNE,
        KLV_JULY,
        KLV_AUGUST,
        KLV_SEPTEMBER,
        KLV_OCTOBER,
        KLV_NOVEMBER,
        KLV_DECEMBER,
    };

    // The local time now (all fields zero when the runtime has none).
    XDateTime();
    explicit XDateTime(const std::tm& fields);
    // The local time of the value, else the local time now, else zero.
    explicit XDateTime(const std::int64_t& time);
    ~XDateTime() = default;

    void SetCurrentTime();
    // The UTC breakdown of the value; false leaves the fields as they were.
    bool SetTime(const std::int64_t& time);
    // The local breakdown of the value; false leaves all fields zero.
    bool SetTimeAsLocalTime(const std::int64_t& time);
    std::tm GetTimeStruct() const;
    // The fields read as local time, as seconds since 1970 (-1 when they cannot be).
    std::int64_t GetTimeInUTC() const;
    // The local time now as a broken-down time; it reads no tick counter.
    static std::tm GetTickCount();

    // Every fourth year, with no century rule: 1900 and 2100 count as leap years.
    static int XIsLeapYear(int year);
    // 28 to 31 days, or -1 for a month number outside 1 to 12.
    static int XDaysInMonth(int year, KLV_MONTH_ENUM month);
    // One day forward by the rule above (day of week, day of year and the
    // daylight flag are not touched); always 1.
    int AddOneDay();

    // Empty when the format is invalid or the text would exceed 259 characters.
    CXString FormatTime(const win::WCHAR* format) const;

private:
    static void DateTimeInvalidParameterHandler(const win::WCHAR* expression,
                                                const win::WCHAR* function, const win::WCHAR* file,
                                                unsigned int line, std::uintptr_t reserved);

    std::tm m_tm{};
};
