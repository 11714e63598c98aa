// Feeds arbitrary UTF-16 text to the ISO 8601 reader of UtcTime, in both modes.
// A text that is read must give fields in range, and the UTC text written back
// from a converted time must read back to the same fields.
#include "values/UtcTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool fieldsInRange(const std::tm& t) {
    return t.tm_sec >= 0 && t.tm_sec <= 59 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_hour >= 0 &&
           t.tm_hour <= 23 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_mon >= 0 &&
           t.tm_mon <= 11 && t.tm_isdst == 0;
}

bool sameFields(const std::tm& a, const std::tm& b) {
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
           a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

const UtcTime& reader() {
    static const UtcTime time = [] {
        ::setenv("TZ", "EST5EDT,M3.2.0/2,M11.1.0/2", 1);
        UtcTime t;
        t.SetWithTime64(1709622489); // 2024-03-05 07:08:09 UTC
        return t;
    }();
    return time;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const CXString text(units.data(), static_cast<int>(units.size()));
    for (bool convertToUtc : {true, false}) {
        std::tm out{};
        bool known = false;
        int offset = 0;
        if (!reader().ConvertIso8601StringToTmStructInUtc(text, out, known, offset, convertToUtc)) {
            continue;
        }
        check(offset > -24 * 60 && offset < 24 * 60);
        if (!convertToUtc) {
            continue;
        }
        check(fieldsInRange(out));
        // Written back as UTC text, the time reads back to the same fields
        // (unless its year lies so far off that the reader keeps its own).
        UtcTime written;
        written.SetWithTime64(UtcTime::GetTime64FromUtcTmStruct(out, 0, 0, false));
        std::tm again{};
        check(reader().ConvertIso8601StringToTmStructInUtc(written.GetAsIso8601StringInUTC(), again,
                                                           known, offset, true));
        if (std::abs(out.tm_year - reader().GetTimeInUtc().tm_year) < 50) {
            check(sameFields(again, out));
        }
    }
    return 0;
}
