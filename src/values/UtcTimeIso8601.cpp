// The ISO 8601 text forms of UtcTime: the writer, the parser with its zone
// designator walker, and the dump text.
//
// Read: YYYY-MM-DDThh:mm, then optionally ":ss" and optionally ".fraction"
// (rounded to the second), then optionally "Z", "+hh", "-hh", "+hh:mm" or
// "-hh:mm"; "T" may be a blank. Every number but the zone hours may carry one
// leading "+" ("+2024-+03-+05T+07:+08" and "+01:+30" read, "++01" does not):
// the zone's own sign stands where the hours' plus would. A text without a
// zone is the wall clock of the current zone pair (the rule of UtcTime.h). The
// basic format without separators is refused.
#include "values/UtcTime.h"

#include "text/format/InternalKelvoCP.h"
#include "values/TimeZonePair.h"

#include <limits>
#include <string>

namespace {

constexpr int kFirstYear = 1900;
// A year this far from the reading object's year is taken as a mistake.
constexpr int kYearWindow = 50;

bool isDigit(win::WCHAR ch) {
    return ch >= u'0' && ch <= u'9';
}

// A cursor over the text with the count of characters left.
class TextWalker {
public:
    TextWalker(const win::WCHAR*& cursor, int& remaining)
        : cursor_(cursor), remaining_(remaining) {}

    bool any() const { return remaining_ > 0; }
    win::WCHAR peek() const { return any() ? *cursor_ : 0; }
    void skip() {
        ++cursor_;
        --remaining_;
    }
    // Consumes the next character and answers whether it is one of the two.
    bool take(win::WCHAR expected, win::WCHAR alternative = 0) {
        if (!any()) {
            return false;
        }
        const win::WCHAR ch = *cursor_;
        skip();
        return ch == expected || (alternative != 0 && ch == alternative);
    }
    // One leading "+" may stand before a number; something must follow.
    bool optionalPlus() {
        if (peek() == u'+') {
            skip();
        }
        return any();
    }
    // At least one digit; a run beyond the 32-bit range is refused.
    bool number(int& value) {
        if (!isDigit(peek())) {
            return false;
        }
        std::int64_t accumulated = 0;
        while (isDigit(peek())) {
            accumulated = accumulated * 10 + (peek() - u'0');
            if (accumulated > std::numeric_limits<std::int32_t>::max()) {
                return false;
            }
            skip();
        }
        value = static_cast<int>(accumulated);
        return true;
    }
    bool numberIn(int& value, int low, int high) {
        return number(value) && value >= low && value <= high;
    }

private:
    const win::WCHAR*& cursor_;
    int& remaining_;
};

CPString zoneText(const TimeZonePair& pair) {
    if (pair.isZero()) {
        return CPString("Z");
    }
    const win::LONG hours = pair.hours() < 0 ? -pair.hours() : pair.hours();
    const win::LONG minutes = pair.minutes() < 0 ? -pair.minutes() : pair.minutes();
    return InternalKelvoCP::formatToCPString("%s%02d:%02d", pair.isNegative() ? "-" : "+", hours,
                                             minutes);
}

} // namespace

CXString UtcTime::BuildIso8601String(const std::tm& time, win::LONG hours, win::LONG minutes) {
    const CPString zone = zoneText(TimeZonePair(hours, minutes));
    return InternalKelvoCP::formatToCXString("%4d-%02d-%02dT%02d:%02d:%02d%s", time.tm_year + 1900,
                                             time.tm_mon + 1, time.tm_mday, time.tm_hour,
                                             time.tm_min, time.tm_sec, zone);
}

CXString UtcTime::GetAsIso8601StringInUTC() const {
    return BuildIso8601String(m_tmUtc, 0, 0);
}

CXString UtcTime::GetAsIso8601String() const {
    bool inDaylight = false;
    const TimeZonePair pair = currentZonePair(inDaylight);
    return BuildIso8601String(ConvertUtcTmStructToTmStructForSpecificTimeZone(
                                  m_tmUtc, pair.hours(), pair.minutes(), inDaylight),
                              pair.hours(), pair.minutes());
}

CXString UtcTime::GetAsIso8601StringInOriginalTimeZone(bool& known, int& offset,
                                                       bool& inDaylight) const {
    known = m_originalOffsetKnown;
    offset = m_originalOffsetMinutes;
    inDaylight = m_originalDaylight;
    const TimeZonePair pair = TimeZonePair::fromOffsetMinutes(m_originalOffsetMinutes);
    return BuildIso8601String(ConvertUtcTmStructToTmStructForSpecificTimeZone(
                                  m_tmUtc, pair.hours(), pair.minutes(), m_originalDaylight),
                              pair.hours(), pair.minutes());
}

UtcTime::UtcTime(const CXString& iso8601Text) {
    SetToCurrentTime();
    ConvertIso8601StringToTmStructInUtc(iso8601Text, m_tmUtc, m_originalOffsetKnown,
                                        m_originalOffsetMinutes, true);
}

bool UtcTime::SetWithIso8601String(const CXString& text, bool convertToUtc) {
    return ConvertIso8601StringToTmStructInUtc(text, m_tmUtc, m_originalOffsetKnown,
                                               m_originalOffsetMinutes, convertToUtc);
}

bool UtcTime::WalkBufferToParseTimeZoneInformation(const win::WCHAR*& cursor, int& remaining,
                                                   bool& zoneGiven, win::LONG& hours,
                                                   win::LONG& minutes, int& daylightOut) const {
    TextWalker walker(cursor, remaining);
    bool result = true;
    if (walker.any()) {
        if (walker.peek() == u'Z') {
            walker.skip();
            hours = 0;
            minutes = 0;
            daylightOut = -1;
            zoneGiven = true;
            return true;
        }
        const win::WCHAR sign = walker.peek();
        int zoneHours = 0;
        int zoneMinutes = 0;
        result = false;
        if (sign == u'+' || sign == u'-') {
            walker.skip();
            const bool negative = sign == u'-';
            if (walker.numberIn(zoneHours, 0, 23)) {
                bool minutesRead = true;
                if (walker.any()) {
                    minutesRead = walker.take(u':') && walker.any() && walker.optionalPlus() &&
                                  walker.numberIn(zoneMinutes, 0, 59);
                }
                if (minutesRead) {
                    // West of UTC by less than an hour keeps its sign in the minutes.
                    const TimeZonePair pair = TimeZonePair::fromOffsetMinutes(
                        (negative ? -1 : 1) * (zoneHours * 60 + zoneMinutes));
                    hours = pair.hours();
                    minutes = pair.minutes();
                    zoneGiven = true;
                    daylightOut = -1;
                    result = true;
                }
            }
        }
        if (hours == 0 && minutes == 0) {
            zoneGiven = false;
            return result;
        }
    }
    if (!zoneGiven) {
        bool inDaylight = false;
        const TimeZonePair pair = currentZonePair(inDaylight);
        hours = pair.hours();
        minutes = pair.minutes();
        daylightOut = inDaylight ? 1 : -1;
    }
    return result;
}

bool UtcTime::ConvertIso8601StringToTmStructInUtc(const CXString& text, std::tm& out, bool& known,
                                                  int& offset, bool convertToUtc) const {
    const win::WCHAR* cursor = text;
    int remaining = text.GetLength();
    TextWalker walker(cursor, remaining);
    std::tm fields{};
    win::LONG zoneHours = 0;
    win::LONG zoneMinutes = 0;
    bool zoneGiven = false;
    bool roundUp = false;

    if (!walker.any()) {
        return false;
    }
    if (walker.peek() == u'+') {
        walker.skip();
    }
    int year = 0;
    if (!walker.number(year) || year < kFirstYear) {
        return false;
    }
    fields.tm_year = year - 1900;
    const int distance = fields.tm_year - m_tmUtc.tm_year;
    if (distance >= kYearWindow || distance <= -kYearWindow) {
        fields.tm_year = m_tmUtc.tm_year;
    }

    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    if (!walker.take(u'-') || !walker.any() || !walker.optionalPlus() ||
        !walker.numberIn(month, 1, 12) || !walker.take(u'-') || !walker.any() ||
        !walker.optionalPlus() || !walker.numberIn(day, 1, 31) || !walker.take(u'T', u' ') ||
        !walker.any() || !walker.optionalPlus() || !walker.numberIn(hour, 0, 24) ||
        !walker.take(u':') || !walker.any() || !walker.optionalPlus() ||
        !walker.numberIn(minute, 0, 59)) {
        return false;
    }
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour == 24 ? 0 : hour; // 24:00 is midnight of the same day
    fields.tm_min = minute;

    if (!walker.any()) {
        bool inDaylight = false;
        const TimeZonePair pair = currentZonePair(inDaylight);
        zoneHours = pair.hours();
        zoneMinutes = pair.minutes();
    } else if (walker.peek() == u'Z') {
        walker.skip();
        zoneGiven = true;
        if (walker.any()) {
            return false;
        }
    } else {
        if (walker.peek() == u':') {
            walker.skip();
            int second = 0;
            if (!walker.any() || !walker.optionalPlus() || !walker.numberIn(second, 0, 59)) {
                return false;
            }
            fields.tm_sec = second;
            if (walker.peek() == u'.') {
                walker.skip();
                roundUp = walker.peek() >= u'5' && walker.peek() <= u'9';
                if (!walker.any() || !walker.optionalPlus() || !isDigit(walker.peek())) {
                    return false;
                }
                while (isDigit(walker.peek())) {
                    walker.skip();
                }
            }
        }
        int inDaylight = 0;
        if (!WalkBufferToParseTimeZoneInformation(cursor, remaining, zoneGiven, zoneHours,
                                                  zoneMinutes, inDaylight) ||
            walker.any()) {
            return false;
        }
    }

    // The wall clock is taken by plain arithmetic, so that a zone may carry
    // it across the ends of the runtime's range; only the instant must lie
    // inside. A text without a zone has the current zone pair.
    const TimeZonePair pair(zoneHours, zoneMinutes);
    if (convertToUtc &&
        !ThreadSafe_gmtime(wallClockSeconds(fields) - pair.offsetSeconds(), fields)) {
        return false;
    }
    fields.tm_isdst = 0;
    if (roundUp) {
        ModifyTimeInSeconds(fields, pair.hours(), pair.minutes(), 1);
    }
    out = fields;
    known = zoneGiven;
    offset = pair.offsetMinutes();
    return true;
}

CPString UtcTime::GetDumpDisplayString(bool) const {
    return InternalKelvoCP::formatToCPString("%s [time zone minutes: %ld (%s)]",
                                             GetAsIso8601String(), m_originalOffsetMinutes,
                                             m_originalOffsetKnown ? "known" : "unknown");
}
