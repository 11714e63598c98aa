/*
 * Expands a strftime-style format into a string and copies it to the caller only if all of it fits
 * with its terminator. TimeFormatter appends everything to one output string: simple conversions
 * add numbers or locale names, compound ones call run again with a fixed format, and locale dates
 * and times go through the picture functions. A time field is range-checked when a conversion asks
 * for it, and a bad one throws. wcsftime catches that and takes the same refusal path as for null
 * arguments or a short buffer.
 */
#include "platform/text/WideTimeFormat.h"

#include "platform/kernel/InvalidParameterHandler.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "platform/text/CrtLocale.h"

#include <string>

namespace win {
namespace {

// Thrown inside the formatter only, for an argument the runtime refuses.
struct InvalidArgument {};

void require(bool condition) {
    if (!condition) {
        throw InvalidArgument{};
    }
}

class TimeFormatter {
public:
    // Both arguments are held by reference and must outlive the formatter.
    TimeFormatter(const std::tm& time, const CrtTimeTexts& texts) : time_(time), texts_(texts) {}

    // Appends to the shared out_, so conversion can call it for a compound format and ignore the
    // returned copy. The '#' flag is not handed down to such a nested format.
    std::u16string run(const WCHAR* format) {
        while (*format != 0) {
            if (*format != u'%') {
                out_ += *format++;
                continue;
            }
            ++format;
            // The flag is recognised only ahead of E or O. In "%E#d" the '#' reaches conversion as
            // the kind and is refused.
            const bool alternate = *format == u'#';
            if (alternate) {
                ++format;
            }
            if (*format == u'E' || *format == u'O') {
                ++format; // the modifiers change nothing in these locales
            }
            // A format that ends inside a conversion, such as "%" or "%#", is refused here, before
            // the increment below could step past the terminator.
            require(*format != 0);
            conversion(*format++, alternate);
        }
        return out_;
    }

private:
    // The width is a minimum and applies only without the alternate flag: 5 with width 2 gives
    // "05", or "5" when alternate. A minus sign is added after the padding and does not count
    // towards the width.
    void number(int value, int width, bool alternate, char16_t pad = u'0') {
        std::u16string digits;
        unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
        do {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);
        if (!alternate) {
            while (static_cast<int>(digits.size()) < width) {
                digits.insert(digits.begin(), pad);
            }
        }
        if (value < 0) {
            digits.insert(digits.begin(), u'-');
        }
        out_ += digits;
    }

    int weekDay() const {
        require(time_.tm_wday >= 0 && time_.tm_wday <= 6);
        return time_.tm_wday;
    }
    int month() const {
        require(time_.tm_mon >= 0 && time_.tm_mon <= 11);
        return time_.tm_mon;
    }
    int monthDay() const {
        require(time_.tm_mday >= 1 && time_.tm_mday <= 31);
        return time_.tm_mday;
    }
    int hour() const {
        require(time_.tm_hour >= 0 && time_.tm_hour <= 23);
        return time_.tm_hour;
    }
    int minute() const {
        require(time_.tm_min >= 0 && time_.tm_min <= 59);
        return time_.tm_min;
    }
    int second() const {
        // 60 is allowed for a leap second.
        require(time_.tm_sec >= 0 && time_.tm_sec <= 60);
        return time_.tm_sec;
    }
    int yearDay() const {
        // Days count from 0, so 365 is the last day of a leap year.
        require(time_.tm_yday >= 0 && time_.tm_yday <= 365);
        return time_.tm_yday;
    }
    int year() const {
        // tm_year counts from 1900, so the accepted years are 0 to 9999 and fit in four digits.
        require(time_.tm_year >= -1900 && time_.tm_year <= 8099);
        return time_.tm_year + 1900;
    }
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12() const { return hour() % 12 == 0 ? 12 : hour() % 12; }
    const std::u16string& meridiem() const { return hour() < 12 ? texts_.am : texts_.pm; }

    static bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
    static int isoWeeksIn(int y) {
        // p gives the weekday of 31 December, with Sunday as 0. A year has 53 weeks if it ends on
        // a Thursday, or if the year before ended on a Wednesday so that it begins on one. For
        // 2020, p is 2510 % 7 = 4, hence 53.
        auto p = [](int v) { return (v + v / 4 - v / 100 + v / 400) % 7; };
        return (p(y) == 4 || p(y - 1) == 3) ? 53 : 52;
    }
    // The ISO 8601 week number and its year (weeks start on Monday; week 1
    // holds the year's first Thursday).
    void isoWeek(int& weekYear, int& week) const {
        weekYear = year();
        // Shifts the week to start on Monday: Monday becomes 0 and Sunday 6.
        const int mondayBased = (weekDay() + 6) % 7;
        // Friday 1 January 2021 has day 0 and weekday 4, so (0 - 4 + 10) / 7 = 0 and the date
        // falls in week 53 of 2020. Monday 30 December 2024 has day 364 and weekday 0, which gives
        // 53; 2024 has only 52 weeks, so it is week 1 of 2025.
        week = (yearDay() - mondayBased + 10) / 7;
        if (week < 1) {
            --weekYear;
            week = isoWeeksIn(weekYear);
        } else if (week > isoWeeksIn(weekYear)) {
            ++weekYear;
            week = 1;
        }
    }

    void zoneOffset() {
        TIME_ZONE_INFORMATION zone{};
        GetTimeZoneInformation(&zone);
        // Windows defines the bias as the minutes to add to local time to reach UTC, the reverse
        // of the printed sign: -60 prints "+0100" and 210 prints "-0330". A negative tm_isdst,
        // meaning unknown, counts as standard time.
        const LONG bias = zone.Bias + (time_.tm_isdst > 0 ? zone.DaylightBias : zone.StandardBias);
        out_ += bias > 0 ? u'-' : u'+';
        // Splitting the magnitude instead of the signed bias keeps a minus sign out of both the
        // hours and the minutes.
        const LONG magnitude = bias < 0 ? -bias : bias;
        number(static_cast<int>(magnitude / 60), 2, false);
        number(static_cast<int>(magnitude % 60), 2, false);
    }

    void zoneName() {
        TIME_ZONE_INFORMATION zone{};
        GetTimeZoneInformation(&zone);
        // The name comes from the system's zone settings; the time itself only chooses between the
        // daylight and standard names.
        out_ += time_.tm_isdst > 0 ? zone.DaylightName : zone.StandardName;
    }

    void conversion(char16_t kind, bool alternate) {
        switch (kind) {
        case u'a':
            out_ += texts_.abbreviatedDayNames[weekDay()];
            break;
        case u'A':
            out_ += texts_.dayNames[weekDay()];
            break;
        case u'b':
        case u'h':
            out_ += texts_.abbreviatedMonthNames[month()];
            break;
        case u'B':
            out_ += texts_.monthNames[month()];
            break;
        case u'c':
            picture(alternate ? texts_.longDatePicture : texts_.shortDatePicture);
            out_ += u' ';
            picture(texts_.timePicture);
            break;
        case u'C':
            number(year() / 100, 2, alternate);
            break;
        case u'd':
            number(monthDay(), 2, alternate);
            break;
        case u'D':
            run(u"%m/%d/%y");
            break;
        case u'e':
            // Pads with a blank where 'd' pads with a zero, so day 5 is " 5".
            number(monthDay(), 2, alternate, u' ');
            break;
        case u'F':
            run(u"%Y-%m-%d");
            break;
        case u'g':
        case u'G':
        case u'V': {
            int weekYear = 0;
            int week = 0;
            // Week and year must come from the same calculation, because the week's year can
            // differ from the calendar year: for 1 January 2021, 'G' gives 2020 and 'V' gives 53,
            // while 'Y' gives 2021.
            isoWeek(weekYear, week);
            if (kind == u'V') {
                number(week, 2, alternate);
            } else {
                number(kind == u'g' ? weekYear % 100 : weekYear, kind == u'g' ? 2 : 4, alternate);
            }
            break;
        }
        case u'H':
            number(hour(), 2, alternate);
            break;
        case u'I':
            number(hour12(), 2, alternate);
            break;
        case u'j':
            // tm_yday starts at 0, so 1 January prints as "001".
            number(yearDay() + 1, 3, alternate);
            break;
        case u'm':
            number(month() + 1, 2, alternate);
            break;
        case u'M':
            number(minute(), 2, alternate);
            break;
        case u'n':
            out_ += u'\n';
            break;
        case u'p':
            out_ += meridiem();
            break;
        case u'r':
            run(u"%I:%M:%S %p");
            break;
        case u'R':
            run(u"%H:%M");
            break;
        case u'S':
            number(second(), 2, alternate);
            break;
        case u't':
            out_ += u'\t';
            break;
        case u'T':
            run(u"%H:%M:%S");
            break;
        case u'u':
            // Here Sunday is 7, whereas 'w' prints it as 0.
            number(weekDay() == 0 ? 7 : weekDay(), 1, alternate);
            break;
        case u'U':
            // Counts the Sundays so far, so days before the first one are in week 0. If the year
            // starts on a Wednesday, day 0 gives (0 + 7 - 3) / 7 = 0 and the first Sunday, day 4,
            // gives 11 / 7 = 1.
            number((yearDay() + 7 - weekDay()) / 7, 2, alternate);
            break;
        case u'w':
            number(weekDay(), 1, alternate);
            break;
        case u'W':
            // The same count with weeks that start on Monday, using the shifted weekday of
            // isoWeek.
            number((yearDay() + 7 - (weekDay() + 6) % 7) / 7, 2, alternate);
            break;
        case u'x':
            picture(alternate ? texts_.longDatePicture : texts_.shortDatePicture);
            break;
        case u'X':
            picture(texts_.timePicture);
            break;
        case u'y':
            number(year() % 100, 2, alternate);
            break;
        case u'Y':
            number(year(), 4, alternate);
            break;
        case u'z':
            zoneOffset();
            break;
        case u'Z':
            zoneName();
            break;
        case u'%':
            out_ += u'%';
            break;
        default:
            // One unknown conversion refuses the whole text, including what was already appended.
            throw InvalidArgument{};
        }
    }

    // A date or time picture in the Windows notation: runs of d, M, y, h, H, m,
    // s and t stand for fields, 'quoted' text stands for itself.
    void picture(const std::u16string& pattern) {
        // The loop header does not advance i; both paths below must move it past what they
        // consumed.
        for (std::size_t i = 0; i < pattern.size();) {
            const char16_t ch = pattern[i];
            if (ch == u'\'') {
                std::size_t end = pattern.find(u'\'', i + 1);
                if (end == i + 1) {
                    out_ += u'\''; // '' is a quote
                } else {
                    // Without a closing quote, the rest of the pattern is taken as literal text
                    // and the loop ends.
                    out_ += pattern.substr(i + 1, end == std::u16string::npos ? end : end - i - 1);
                }
                i = end == std::u16string::npos ? pattern.size() : end + 1;
                continue;
            }
            // The length of a run selects the form of the field, so "dd/MM/yyyy" is handled as
            // runs of 2, 1, 2, 1 and 4.
            std::size_t run = 1;
            while (i + run < pattern.size() && pattern[i + run] == ch) {
                ++run;
            }
            pictureField(ch, static_cast<int>(run));
            i += run;
        }
    }

    void pictureField(char16_t ch, int run) {
        const bool plain = run == 1; // a single letter drops the leading zero
        switch (ch) {
        case u'd':
            if (run >= 4) {
                out_ += texts_.dayNames[weekDay()];
            } else if (run == 3) {
                out_ += texts_.abbreviatedDayNames[weekDay()];
            } else {
                number(monthDay(), 2, plain);
            }
            break;
        case u'M':
            if (run >= 4) {
                out_ += texts_.monthNames[month()];
            } else if (run == 3) {
                out_ += texts_.abbreviatedMonthNames[month()];
            } else {
                number(month() + 1, 2, plain);
            }
            break;
        case u'y':
            // For 2005, three or more letters give "2005", two give "05" and one gives "5".
            if (run >= 3) {
                number(year(), 4, false);
            } else {
                number(year() % 100, 2, plain);
            }
            break;
        case u'h':
            number(hour12(), 2, plain);
            break;
        case u'H':
            number(hour(), 2, plain);
            break;
        case u'm':
            number(minute(), 2, plain);
            break;
        case u's':
            number(second(), 2, plain);
            break;
        case u't':
            // A single letter shows only the first unit of the marker. An empty marker is fine, as
            // substr at position 0 then returns an empty string.
            out_ += plain ? meridiem().substr(0, 1) : meridiem();
            break;
        case u'g':
            break; // no era in these locales
        default:
            // Separators and other letters are copied as often as they occur; unlike in
            // conversion, an unknown letter is not an error.
            out_.append(static_cast<std::size_t>(run), ch);
            break;
        }
    }

    const std::tm& time_;
    const CrtTimeTexts& texts_;
    std::u16string out_;
};

std::size_t refuse(WCHAR* buffer, std::size_t size) {
    // The checks are needed because wcsftime also comes here when the buffer itself is null or its
    // size is 0. The text is emptied before the handler runs, so that is done even if the handler
    // does not return.
    if (buffer != nullptr && size > 0) {
        buffer[0] = 0;
    }
    invokeInvalidParameterHandler();
    return 0;
}

} // namespace

// Returns the units written without the terminator. A return of 0 is not proof of failure, since
// an empty format also yields an empty text.
std::size_t wcsftime(WCHAR* buffer, std::size_t size, const WCHAR* format,
                     const std::tm* time) noexcept {
    if (buffer == nullptr || size == 0 || format == nullptr || time == nullptr) {
        return refuse(buffer, size);
    }
    std::u16string text;
    try {
        // Kept in a named local because the formatter only refers to it. The call sits inside the
        // try block because an exception leaving this noexcept function would end the program.
        const CrtTimeTexts texts = currentCrtTimeTexts();
        text = TimeFormatter(*time, texts).run(format);
    } catch (...) { // an invalid argument, or no memory for the text
        return refuse(buffer, size);
    }
    // Equality is refused too, as the terminator needs a unit: a size of 5 holds at most 4 units
    // of text. Nothing is ever cut to fit.
    if (text.size() >= size) {
        return refuse(buffer, size);
    }
    // copy adds no terminator, so the next line must.
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return text.size();
}

} // namespace win
