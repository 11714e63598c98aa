/*
 * Keeps a moment as broken-down UTC fields and moves it by turning them into 64-bit seconds,
 * adding a distance and breaking the sum down again through the runtime. Showing a zone takes the
 * same path: the zone's offset is added to the seconds and the sum is broken down as if it were
 * UTC, so the result depends on the offset passed in, not on the runtime's local-time rules.
 * Reading local fields runs the other way, from plain calendar arithmetic less the current offset.
 * The helpers around the runtime take the shared lock for one conversion at a time, and a -1 from
 * them means there is no instant to work on.
 */
#include "values/UtcTime.h"

#include "platform/kernel/CrtTime.h"
#include "platform/kernel/InvalidParameterHandler.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "platform/text/CrtLocale.h"
#include "platform/text/WideTimeFormat.h"
#include "values/TimeZonePair.h"

// Built by the library's load-order place (platform to values, see
// LibraryLoadOrder.cpp) and deleted there at unload.
constinit CriticalResource UtcTime::m_StaticLibCriticalResource{CriticalResource::kBuiltAtLoad};

namespace {

constexpr int kSecondsPerDay = 86400;
// Counts the terminator, so at most 259 characters of text fit.
constexpr std::size_t kFormatBufferUnits = 260;

// The nine fields of the Windows structure; anything the platform adds is left
// as the target had it.
void copyNineFields(const std::tm& from, std::tm& to) {
    to.tm_sec = from.tm_sec;
    to.tm_min = from.tm_min;
    to.tm_hour = from.tm_hour;
    to.tm_mday = from.tm_mday;
    to.tm_mon = from.tm_mon;
    to.tm_year = from.tm_year;
    to.tm_wday = from.tm_wday;
    to.tm_yday = from.tm_yday;
    to.tm_isdst = from.tm_isdst;
}

// The copy starts zeroed, so a member beyond the nine reaches the runtime as zero, not as whatever
// the caller's structure held.
std::tm nineFieldsOf(const std::tm& from) {
    std::tm copy{};
    copyNineFields(from, copy);
    return copy;
}

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian
// calendar (month 1 to 12), in plain arithmetic valid for any 32-bit year.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are lowered by 399 first to round down:
    // year -1 gives era -1 and yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days from 1 March to the first of the month: March gives 2 / 5 = 0, April 155 / 5 = 31,
    // January 1532 / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // January 1970, era 4 gives 584388 and dayOfEra is 135080, which sum to 719468, so the result
    // is 0.
    return era * 146097 + dayOfEra - 719468;
}

// n units of `scale` seconds, as a 32-bit product that wraps like the original.
int secondsFor(int count, int scale) {
    // The unsigned product avoids signed overflow, which would be undefined. 24855 days still fit
    // as 2147472000 seconds; 24856 days wrap to -2147408896.
    return static_cast<int>(static_cast<unsigned>(count) * static_cast<unsigned>(scale));
}

} // namespace

// --- The runtime conversions under the time lock -----------------------------

bool UtcTime::ThreadSafe_gmtime(const std::int64_t& time, std::tm& out) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    // The result points to storage the runtime owns and reuses, so the fields are copied out
    // before the lock is released.
    const std::tm* result = win::_gmtime64(&time);
    if (result == nullptr) {
        return false;
    }
    copyNineFields(*result, out);
    return true;
}

// Takes no lock of its own; the call it forwards to does. The other 64-suffixed forms work the
// same way.
bool UtcTime::ThreadSafe_gmtime64(const std::int64_t& time, std::tm& out) {
    return ThreadSafe_gmtime(time, out);
}

// Applies the runtime's own zone rules for the date given, so it can differ by the daylight shift
// from GetTimeInCurrentTimeZone, which uses the offset in effect now.
bool UtcTime::ThreadSafe_localtime(const std::int64_t& time, std::tm& out) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    const std::tm* result = win::_localtime64(&time);
    if (result == nullptr) {
        return false;
    }
    copyNineFields(*result, out);
    return true;
}

bool UtcTime::ThreadSafe_localtime64(const std::int64_t& time, std::tm& out) {
    return ThreadSafe_localtime(time, out);
}

std::int64_t UtcTime::ThreadSafe_mktime(std::tm& local) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    return win::_mktime64(&local);
}

std::int64_t UtcTime::ThreadSafe_mktime64(std::tm& local) {
    return ThreadSafe_mktime(local);
}

win::LONG UtcTime::ThreadSafe_mktime32(std::tm& local) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    return win::_mktime32(&local);
}

// The fields come by value because the runtime normalises the structure it is given; the caller's
// fields, such as m_tmUtc in the const getters, stay as they were.
std::int64_t UtcTime::makeTime64FromUtc(std::tm utc) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    return win::_mkgmtime64(&utc);
}

win::LONG UtcTime::makeTime32FromUtc(std::tm utc) {
    CriticalResource::Lock lock(m_StaticLibCriticalResource);
    return win::_mkgmtime32(&utc);
}

std::int64_t UtcTime::wallClockSeconds(const std::tm& fields) {
    // Months out of 0-11 carry into the year, as the runtime normalises them.
    std::int64_t year = std::int64_t{fields.tm_year} + 1900;
    std::int64_t month = fields.tm_mon;
    // Rounds down for negative months too: tm_mon 12 is month 0 of the next year, and -1 gives (-1
    // - 11) / 12 = -1, month 11 of the year before.
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month -= (month >= 0 ? month / 12 : (month - 11) / 12) * 12;
    const std::int64_t days = daysFromCivil(year, month + 1) + fields.tm_mday - 1;
    return days * kSecondsPerDay + std::int64_t{fields.tm_hour} * 3600 +
           std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

// --- Zones --------------------------------------------------------------------

void UtcTime::GetCurrentTimeZoneInformation(win::LONG& hours, win::LONG& minutes,
                                            bool& inDaylight) {
    win::TIME_ZONE_INFORMATION zone{};
    const win::DWORD inEffect = win::GetTimeZoneInformation(&zone);
    // The whole offset is formed first and then split, so that a half-hour
    // inDaylight bias carries into the hours instead of giving 60 minutes.
    win::LONG bias = zone.Bias;
    inDaylight = false;
    // When Windows reports neither season, as for a zone without daylight time, Bias stands alone.
    if (inEffect == win::TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    } else if (inEffect == win::TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
        inDaylight = true;
    }
    // Windows counts bias as minutes to add to local time to reach UTC, hence the sign change:
    // Bias 300 becomes -300, or (-5, 0). With Bias -630 and DaylightBias -30 the sum gives 660, or
    // (11, 0).
    const TimeZonePair pair = TimeZonePair::fromOffsetMinutes(-bias);
    hours = pair.hours();
    minutes = pair.minutes();
}

TimeZonePair UtcTime::currentZonePair(bool& inDaylight) {
    win::LONG hours = 0;
    win::LONG minutes = 0;
    GetCurrentTimeZoneInformation(hours, minutes, inDaylight);
    return TimeZonePair(hours, minutes);
}

// --- Conversions -----------------------------------------------------------------

std::int64_t UtcTime::shiftedInstant(const std::tm& utc, win::LONG hours, win::LONG minutes,
                                     std::int64_t limit) {
    const std::int64_t instant = makeTime64FromUtc(nineFieldsOf(utc));
    // Must be tested before the offsets are added, or the failure mark would be shifted into an
    // ordinary-looking time.
    if (instant == -1) {
        return -1;
    }
    bool inDaylight = false;
    const std::int64_t shifted = instant + TimeZonePair(hours, minutes).offsetSeconds() -
                                 currentZonePair(inDaylight).offsetSeconds();
    return shifted >= 0 && shifted <= limit ? shifted : -1;
}

std::int64_t UtcTime::GetTime64FromUtcTmStruct(const std::tm& utc, win::LONG hours,
                                               win::LONG minutes, bool) {
    return shiftedInstant(utc, hours, minutes, win::kMaxTime64);
}

win::LONG UtcTime::GetTime32FromUtcTmStruct(const std::tm& utc, win::LONG hours, win::LONG minutes,
                                            bool) {
    // The limit is applied to the 64-bit value before the cast, so a time past the 32-bit range
    // comes back as -1, not wrapped.
    return static_cast<win::LONG>(shiftedInstant(utc, hours, minutes, win::kMaxTime32));
}

std::tm UtcTime::ConvertUtcTmStructToTmStructForSpecificTimeZone(const std::tm& utc,
                                                                 win::LONG hours, win::LONG minutes,
                                                                 bool inDaylight) {
    std::tm result = nineFieldsOf(utc);
    const std::int64_t instant = makeTime64FromUtc(result);
    if (instant == -1) {
        return result;
    }
    // The shifted number is not a true instant, only a way to get wall clock fields: 1970-01-02
    // 00:00 UTC in (-5, 0) is 86400 - 18000 = 68400, which breaks down to 19:00 on 1 January. If
    // either conversion fails, the UTC fields are returned unshifted.
    const std::int64_t wallClock = instant + TimeZonePair(hours, minutes).offsetSeconds();
    if (ThreadSafe_gmtime(wallClock, result)) {
        // Set after the breakdown, because gmtime writes 0 into this field.
        result.tm_isdst = inDaylight ? 1 : 0;
    }
    return result;
}

void UtcTime::ModifyTimeInSeconds(std::tm& utc, win::LONG, win::LONG, int seconds) {
    if (seconds == 0) {
        return;
    }
    const std::int64_t instant = makeTime64FromUtc(nineFieldsOf(utc));
    if (instant == -1) {
        return;
    }
    // The breakdown recomputes the whole date, so carries work out: one second added to 23:59:59,
    // as when the ISO 8601 reader rounds a fraction up, gives 00:00:00 of the next day.
    ThreadSafe_gmtime(instant + seconds, utc);
}

// --- The value ---------------------------------------------------------------------

UtcTime::UtcTime() {
    SetToCurrentTime();
}

bool UtcTime::operator==(const UtcTime& other) const noexcept {
    const std::tm& a = m_tmUtc;
    const std::tm& b = other.m_tmUtc;
    // The weekday and day of the year are left out, since they follow from the date.
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
           a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
           a.tm_isdst == b.tm_isdst;
}

bool UtcTime::operator<(const UtcTime& other) const noexcept {
    // Fields without an instant count as -1 here and so sort before times from 1970 on; two such
    // values are not less than each other.
    return GetAsTime64() < other.GetAsTime64();
}

void UtcTime::setUtcFromTime64(std::int64_t time) {
    // When the time cannot be broken down, the old fields stay.
    ThreadSafe_gmtime(time, m_tmUtc);
}

void UtcTime::moveBySeconds(std::int64_t seconds) {
    // Fields outside the runtime's range have no instant to move from; moving
    // "-1" would turn them into a time near 1970.
    const std::int64_t instant = GetAsTime64();
    if (instant != -1) {
        setUtcFromTime64(instant + seconds);
    }
}

void UtcTime::SetToCurrentTime() {
    m_tmUtc = std::tm{};
    const std::int64_t now = win::_time64(nullptr);
    if (ThreadSafe_gmtime(now, m_tmUtc)) {
        m_originalOffsetMinutes = 0;
        m_originalOffsetKnown = false;
        m_originalDaylight = false;
    }
    bool inDaylight = false;
    const TimeZonePair pair = currentZonePair(inDaylight);
    m_originalOffsetMinutes = pair.offsetMinutes();
    m_originalOffsetKnown = true;
    m_originalDaylight = inDaylight;
}

void UtcTime::SetWithTime64(const std::int64_t& time) {
    // The zone fields are reset only once the breakdown has succeeded, so a refused time leaves
    // the whole object unchanged.
    if (ThreadSafe_gmtime(time, m_tmUtc)) {
        m_originalOffsetMinutes = 0;
        m_originalOffsetKnown = false;
        m_originalDaylight = false;
    }
}

// The fields are the wall clock of the current zone pair, the rule by which a
// time is shown in the current zone, so a shown time reads back to its instant.
void UtcTime::SetWithTmStructInCurrentTimeZone(const std::tm& local) {
    bool inDaylight = false;
    // One reading of the zone serves both the subtraction and the stored offset, so the two agree
    // even if the zone changes meanwhile.
    const TimeZonePair pair = currentZonePair(inDaylight);
    std::tm utc{};
    // 12:00 in zone (-5, 0) becomes 12:00 + 18000 seconds, 17:00 UTC. The result goes to a
    // temporary, so a failure leaves this object alone.
    if (!ThreadSafe_gmtime(wallClockSeconds(local) - pair.offsetSeconds(), utc)) {
        return;
    }
    utc.tm_isdst = 0;
    m_tmUtc = utc;
    m_originalOffsetMinutes = pair.offsetMinutes();
    m_originalOffsetKnown = true;
    m_originalDaylight = inDaylight;
}

bool UtcTime::SetOriginalTimeZoneOffset(int minutes) {
    // With the same offset the instant stays, and the only possible change is from unknown to
    // known.
    if (minutes == m_originalOffsetMinutes) {
        const bool wasKnown = m_originalOffsetKnown;
        m_originalOffsetKnown = true;
        return !wasKnown;
    }
    // Uses the old offset, so it must run before the new one is stored. Going from 0 to -300 adds
    // 18000 seconds: 12:00 UTC becomes 17:00 UTC, which still reads 12:00 in the new zone.
    moveBySeconds((static_cast<std::int64_t>(m_originalOffsetMinutes) - minutes) * 60);
    m_originalOffsetMinutes = minutes;
    m_originalOffsetKnown = true;
    return true;
}

std::int64_t UtcTime::GetAsTime64() const {
    return makeTime64FromUtc(m_tmUtc);
}

win::LONG UtcTime::GetAsTime32() const {
    return makeTime32FromUtc(m_tmUtc);
}

std::tm UtcTime::GetTimeInUtc() const {
    return m_tmUtc;
}

std::tm UtcTime::GetTimeInCurrentTimeZone() const {
    bool inDaylight = false;
    const TimeZonePair pair = currentZonePair(inDaylight);
    return ConvertUtcTmStructToTmStructForSpecificTimeZone(m_tmUtc, pair.hours(), pair.minutes(),
                                                           inDaylight);
}

std::tm UtcTime::GetTimeInOriginalTimeZone(bool& known, int& offset, bool& inDaylight) const {
    known = m_originalOffsetKnown;
    offset = m_originalOffsetMinutes;
    inDaylight = m_originalDaylight;
    const TimeZonePair pair = TimeZonePair::fromOffsetMinutes(m_originalOffsetMinutes);
    return ConvertUtcTmStructToTmStructForSpecificTimeZone(m_tmUtc, pair.hours(), pair.minutes(),
                                                           m_originalDaylight);
}

void UtcTime::ModifyTimeInSeconds(int seconds) {
    if (seconds != 0) {
        moveBySeconds(seconds);
    }
}

void UtcTime::ModifyTimeInMinutes(int minutes) {
    ModifyTimeInSeconds(secondsFor(minutes, 60));
}

void UtcTime::ModifyTimeInHours(int hours) {
    ModifyTimeInSeconds(secondsFor(hours, 3600));
}

void UtcTime::ModifyTimeInDays(int days) {
    ModifyTimeInSeconds(secondsFor(days, kSecondsPerDay));
}

bool UtcTime::EnsureTimeIsWithinOneDayAfterCurrentTime() {
    // Read first, because SetWithTmStructInCurrentTimeZone below overwrites the fields this comes
    // from.
    const std::tm local = GetTimeInCurrentTimeZone();
    const UtcTime now;
    UtcTime limit;
    limit.moveBySeconds(kSecondsPerDay);

    const std::int64_t self = GetAsTime64();
    // Both ends count as within the day, and a time inside it keeps its seconds and its original
    // zone.
    if (self >= now.GetAsTime64() && limit.GetAsTime64() >= self) {
        return false;
    }
    std::tm today = now.GetTimeInCurrentTimeZone();
    today.tm_hour = local.tm_hour;
    today.tm_min = local.tm_min;
    // Seconds are dropped, so at 09:30:20 a wanted 09:30 has already passed and moves to tomorrow.
    today.tm_sec = 0;
    // Also makes the current zone the known original zone of this object.
    SetWithTmStructInCurrentTimeZone(today);
    if (GetAsTime64() < now.GetAsTime64()) {
        moveBySeconds(kSecondsPerDay); // tomorrow at that time of day
    }
    return true;
}

int UtcTime::GetDeltaInSecondsBetweenTwoClocksUsingUTC(const UtcTime& other) const {
    return static_cast<int>(other.GetAsTime64() - GetAsTime64());
}

int UtcTime::GetDeltaInSecondsBetweenTwoClocks(const UtcTime& other) const {
    std::int64_t currentZoneSeconds = 0;
    // The system is asked for the zone only when an offset is unknown. The stored offset of such a
    // time is ignored in favour of the current one.
    if (!m_originalOffsetKnown || !other.m_originalOffsetKnown) {
        bool inDaylight = false;
        currentZoneSeconds =
            static_cast<std::int64_t>(currentZonePair(inDaylight).offsetMinutes()) * 60;
    }
    auto zoneSeconds = [currentZoneSeconds](const UtcTime& time) {
        return time.m_originalOffsetKnown
                   ? static_cast<std::int64_t>(time.m_originalOffsetMinutes) * 60
                   : currentZoneSeconds;
    };
    // For two equal instants the zones alone count: offset 0 here and 330 in other give 19800
    // seconds. The sum is formed in 64 bits and cut to int last.
    return static_cast<int>((other.GetAsTime64() - GetAsTime64()) +
                            (zoneSeconds(other) - zoneSeconds(*this)));
}

// --- Formatting ---------------------------------------------------------------------

void UtcTime::UtcTimeInvalidParameterHandler(const win::WCHAR*, const win::WCHAR*,
                                             const win::WCHAR*, unsigned int, std::uintptr_t) {
    // Silent: the format result is simply empty.
}

CXString UtcTime::FormatTmStruct(const std::tm& time, const CXString& format) {
    // wcsftime takes day and month names from the runtime's current locale, so this has to come
    // before it.
    win::setlocale(win::CRT_LC_ALL, "");
    // Zeroed, so that a call that stops on a bad format leaves an empty string; the extra unit
    // lies beyond the count given to wcsftime and stays a terminator.
    win::WCHAR buffer[kFormatBufferUnits + 1] = {};
    // By default the runtime ends the process on an invalid format. The replacement applies to
    // this thread alone and is undone right after the call.
    const win::_invalid_parameter_handler previous =
        win::_set_thread_local_invalid_parameter_handler(UtcTimeInvalidParameterHandler);
    win::wcsftime(buffer, kFormatBufferUnits, format, &time);
    win::_set_thread_local_invalid_parameter_handler(previous);
    return CXString(buffer);
}

CXString UtcTime::FormatTimeInUtc(const CXString& format) const {
    return FormatTmStruct(m_tmUtc, format);
}

CXString UtcTime::FormatTimeInCurrentTimeZone(const CXString& format) const {
    return FormatTmStruct(GetTimeInCurrentTimeZone(), format);
}

CXString UtcTime::FormatTimeInOriginalTimeZone(const CXString& format) const {
    // The call needs these three outputs, but only the returned fields are used.
    bool known = false;
    int offset = 0;
    bool inDaylight = false;
    return FormatTmStruct(GetTimeInOriginalTimeZone(known, offset, inDaylight), format);
}

void UtcTime::UnitTest() {}

void UtcTime::Dump(DumpArgs) const {}
