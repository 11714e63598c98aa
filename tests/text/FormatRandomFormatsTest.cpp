#include "text/format/InternalKelvoCP.h"

#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Format texts built from the characters that matter to the engine (every
// flag, width, size prefix and conversion, '*', '%', high bytes and plain
// text), run with an argument of every family. Under the sanitizers this
// shows any read or write out of bounds; every result must either succeed or
// end in the engine's failure text, and the last-error value must survive.
std::string randomFormat(std::mt19937& random) {
    static const std::string alphabet = "%%%%%%sSdiuoxXcCpneEfgGaA-+ #0'*.123456789hlLqzZtjIw$m{~"
                                        "abc \x01\xC3\xA9\xFF";
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string format;
    for (std::size_t i = length(random); i > 0; --i) {
        format += alphabet[pick(random)];
    }
    return format;
}

TEST(FormatRandomFormats, NeverCrashAndAlwaysAnswer) {
    std::mt19937 random(20240611);
    const CPString cp("cp");
    const CXString cx(u"cx\u00E9");
    const char raw[3] = {'a', 'b', 'c'};
    int good = 0;
    int failed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string format = randomFormat(random);
        win::SetLastError(1234);
        const std::string many =
            InternalKelvoCP::formatToCPStringKeepingLastError(
                format.c_str(), "text", 42, std::int64_t{-7}, 2.5, cp, cx, u"wide", raw,
                static_cast<const void*>(&random), 'c', static_cast<unsigned char>(200), u'|')
                .utf8StdString();
        const std::string none =
            InternalKelvoCP::formatToCPStringKeepingLastError(format.c_str()).utf8StdString();
        EXPECT_EQ(win::GetLastError(), 1234u) << "format '" << format << "'";
        for (const std::string* result : {&many, &none}) {
            if (result->find("Caught ") != std::string::npos) {
                ++failed;
            } else {
                ++good;
            }
        }
    }
    // Both paths are exercised, not only the failure text.
    EXPECT_GT(good, 100);
    EXPECT_GT(failed, 100);
}

} // namespace
