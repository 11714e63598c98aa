// Shared helpers of the time tests: readable texts of broken-down times and
// times built from their UTC fields.
#pragma once

#include "values/UtcTime.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace corvane::testing {

inline std::string textOf(const std::tm& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

inline std::string narrow(const CXString& text) {
    std::string result;
    for (int i = 0; i < text.GetLength(); ++i) {
        result += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return result;
}

inline CXString wide(const std::string& text) {
    return CXString(std::u16string(text.begin(), text.end()).c_str());
}

inline std::tm fieldsOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

inline std::int64_t instantOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = fieldsOf(year, month, day, hour, minute, second);
    return static_cast<std::int64_t>(::timegm(&t));
}

// A time at the given UTC fields, its original offset 0 and unknown.
inline UtcTime utcTimeAt(int year, int month, int day, int hour, int minute, int second) {
    UtcTime time;
    time.SetWithTime64(instantOf(year, month, day, hour, minute, second));
    return time;
}

} // namespace corvane::testing
