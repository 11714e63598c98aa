// Feeds arbitrary format texts to the format engine with fixed argument lists
// of every family it renders (narrow and wide text, CPString, CXString, a
// character array without a NUL, pointers, doubles, characters, integers of
// every width, a strictly typed size and an enumeration), and with no
// argument at all. Nothing may escape an entry point outside a unit-test
// scope; inside one only the report's std::runtime_error may, and then only
// after the failure text is in the buffer. Every entry point must give the
// same text and leave the thread's last-error value as it was.
//
// The entry points differ only in where the text goes, so all four are
// compared, outside a unit-test scope and against the scope's text, on one of
// the argument lists, picked by the input; the others go through the scope's
// report check alone. Outside a scope every refused format is also put to the
// exception facility's host with a description of the machine (read afresh
// for every throw, the same for every input), which took most of each run.
#include "FuzzMachineFolder.h"
#include "diagnostics/XUnitTestFacility.h"
#include "platform/kernel/LastError.h"
#include "text/CPStringSizes.h"
#include "text/format/InternalKelvoCP.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A width or precision of more than five digits asks the runtime for that
// many bytes of padding: legitimate, but it spends memory and time without
// reaching any new code.
bool hasLongDigitRun(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 5) {
            return true;
        }
    }
    return false;
}

enum class Colour : std::int32_t { Red = 2 };

constexpr win::DWORD kLastError = 1234;
constexpr std::string_view kReportTitle = "SafeFormatWorker() Error: ";

// The other three entry points give the text the first one kept.
template <class... Args>
void compareOtherEntryPoints(const std::string& kept, const char* format, const Args&... args) {
    try {
        check(InternalKelvoCP::formatToCPString(format, args...).utf8StdString() == kept);
        const CXString wide = InternalKelvoCP::formatToCXString(format, args...);
        check(wide.Compare(CXString(kept.c_str())) == 0);
        InternalKelvoCP::FormatBuffer buffer;
        buffer.append("<", 1);
        InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
        check(buffer.getText() == "<" + kept);
    } catch (...) {
        check(false); // outside a unit-test scope nothing escapes
    }
    check(win::GetLastError() == kLastError);
}

// Inside a unit-test scope the text conversions report their own faults
// differently, so only the shape of the report is compared there. Answers the
// text when nothing was reported.
template <class... Args>
std::optional<std::string> formatInsideUnitTestScope(const char* format, const Args&... args) {
    win::SetLastError(kLastError);
    gGlobalUnitTestFacility.beginUnitTestScope();
    InternalKelvoCP::FormatBuffer buffer;
    bool reported = false;
    try {
        InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
    } catch (const std::runtime_error& report) {
        // The report carries the failure text that already ends the buffer.
        const std::string_view what = report.what();
        check(what.starts_with(kReportTitle));
        check(buffer.getText().ends_with(what.substr(kReportTitle.size())));
        reported = true;
    } catch (...) {
        check(false);
    }
    gGlobalUnitTestFacility.endUnitTestScope();
    check(win::GetLastError() == kLastError);
    if (reported) {
        return std::nullopt;
    }
    return std::string(buffer.getText());
}

// Runs one argument list through the unit-test scope and, when
// allEntryPoints, through every entry point outside it; they must agree.
template <class... Args>
void formatEverywhere(bool allEntryPoints, const char* format, const Args&... args) {
    const std::optional<std::string> inside = formatInsideUnitTestScope(format, args...);
    if (!allEntryPoints) {
        return;
    }
    win::SetLastError(kLastError);
    const std::string kept =
        InternalKelvoCP::formatToCPStringKeepingLastError(format, args...).utf8StdString();
    check(win::GetLastError() == kLastError);
    compareOtherEntryPoints(kept, format, args...);
    check(!inside || *inside == kept);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("FormatText");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    // A heap copy of exactly the text and its NUL, so that a read past it shows.
    const std::string format(reinterpret_cast<const char*>(data), size);
    if (hasLongDigitRun(format)) {
        return 0;
    }
    static const CPString cp(std::string("cp\0p", 4));
    static const CXString cx(u"cx\u00E9\U0001F600");
    static const char16_t lone[] = {u'a', 0xD800, 0};
    const char unterminated[3] = {'a', 'b', 'c'};
    const std::string withNul("s\0s", 3);

    // Every list gets the full comparison for some inputs.
    const std::size_t compared = size % 5;
    formatEverywhere(compared == 0, format.c_str());
    formatEverywhere(compared == 1, format.c_str(), "text");
    formatEverywhere(compared == 2, format.c_str(), 42, -7LL, 2.5, cp, cx, u"wide", unterminated,
                     static_cast<const void*>(&format), 'c');
    formatEverywhere(compared == 3, format.c_str(), static_cast<unsigned char>(200), u'|',
                     static_cast<short>(-1), static_cast<unsigned short>(65535), 4294967295u,
                     SizeCodePoints32(7), Colour::Red, withNul, static_cast<const char16_t*>(lone));
    // Text past the inline room, so that the heap string is written and read too.
    static const std::string longText(1500, 'q');
    static const CXString loneInCXString(lone);
    formatEverywhere(compared == 4, format.c_str(), static_cast<const char*>(nullptr),
                     static_cast<const char16_t*>(nullptr), CXString(), -1.0e300,
                     std::uint64_t{18446744073709551615u}, longText, loneInCXString, longText);
    return 0;
}
