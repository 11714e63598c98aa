/*
 * Keeps one broken-down time in m_tm and moves it between time values, calendar steps and text.
 * Conversions go through UtcTime, which fills m_tm in place, so the constructors and setters
 * differ mainly in what a failed conversion leaves behind.
 */
#include "values/XDateTime.h"

#include "platform/kernel/CrtTime.h"
#include "platform/kernel/InvalidParameterHandler.h"
#include "platform/text/CrtLocale.h"
#include "platform/text/WideTimeFormat.h"
#include "values/UtcTime.h"

namespace {
constexpr std::size_t kFormatBufferUnits = 260;
} // namespace

XDateTime::XDateTime() {
    SetCurrentTime();
}

XDateTime::XDateTime(const std::tm& fields) : m_tm(fields) {}

XDateTime::XDateTime(const std::int64_t& time) {
    if (!UtcTime::ThreadSafe_localtime(time, m_tm)) {
        SetCurrentTime();
    }
}

void XDateTime::SetCurrentTime() {
    // Zeroed first because the result of the conversion is not looked at: a failure then shows as
    // zero fields and not as the previous time.
    m_tm = std::tm{};
    UtcTime::ThreadSafe_localtime(win::_time64(nullptr), m_tm);
}

bool XDateTime::SetTime(const std::int64_t& time) {
    return UtcTime::ThreadSafe_gmtime(time, m_tm);
}

bool XDateTime::SetTimeAsLocalTime(const std::int64_t& time) {
    m_tm = std::tm{};
    return UtcTime::ThreadSafe_localtime(time, m_tm);
}

std::tm XDateTime::GetTimeStruct() const {
    return m_tm;
}

std::int64_t XDateTime::GetTimeInUTC() const {
    std::tm copy = m_tm;
    // -1 makes mktime work out whether daylight time applies. AddOneDay can carry a date across a
    // clock change with the old flag, which would shift the result by an hour.
    copy.tm_isdst = -1;
    return UtcTime::ThreadSafe_mktime(copy);
}

std::tm XDateTime::GetTickCount() {
    return XDateTime().GetTimeStruct();
}

int XDateTime::XIsLeapYear(int year) {
    return year % 4 == 0 ? 1 : 0;
}

int XDateTime::XDaysInMonth(int year, KLV_MONTH_ENUM month) {
    switch (month) {
    case KLV_JANUARY:
    case KLV_MARCH:
    case KLV_MAY:
    case KLV_JULY:
    case KLV_AUGUST:
    case KLV_OCTOBER:
    case KLV_DECEMBER:
        return 31;
    case KLV_APRIL:
    case KLV_JUNE:
    case KLV_SEPTEMBER:
    case KLV_NOVEMBER:
        return 30;
    case KLV_FEBRUARY:
        return XIsLeapYear(year) != 0 ? 29 : 28;
    }
    return -1;
}

int XDateTime::AddOneDay() {
    m_tm.tm_mday += 1;
    const int days =
        XDaysInMonth(m_tm.tm_year + 1900, static_cast<KLV_MONTH_ENUM>(m_tm.tm_mon + 1));
    // 31 December 2023 is day 31, month 11, year 123: the day becomes 32, over 31, so it turns
    // into day 1 of month 12, and the next check makes that month 0 of year 124.
    if (m_tm.tm_mday > days) {
        m_tm.tm_mon += 1;
        m_tm.tm_mday -= days;
    }
    if (m_tm.tm_mon > 11) {
        m_tm.tm_year += 1;
        m_tm.tm_mon -= 12;
    }
    return 1;
}

void XDateTime::DateTimeInvalidParameterHandler(const win::WCHAR*, const win::WCHAR*,
                                                const win::WCHAR*, unsigned int, std::uintptr_t) {
    // Silent: the format result is simply empty.
}

CXString XDateTime::FormatTime(const win::WCHAR* format) const {
    win::setlocale(win::CRT_LC_ALL, "");
    win::WCHAR buffer[kFormatBufferUnits] = {};
    // Swapped for this thread and only around wcsftime, so that a rejected format reaches the
    // silent handler and not the one installed before.
    const win::_invalid_parameter_handler previous =
        win::_set_thread_local_invalid_parameter_handler(DateTimeInvalidParameterHandler);
    win::wcsftime(buffer, kFormatBufferUnits, format, &m_tm);
    win::_set_thread_local_invalid_parameter_handler(previous);
    return CXString(buffer);
}
