// LCMapStringEx lower-casing: the calling contract, and the mapping of every
// BMP code unit against Python's Unicode database.
#include "platform/text/CaseMapping.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/LocaleInformation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace win;

// A count of -1 means the source is zero-terminated, and the result then includes the terminator.
// A room of 0 only asks for the size needed.
int lower(LPCWSTR source, int count, LPWSTR destination, int room) {
    return LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, count, destination, room,
                         nullptr, nullptr, 0);
}

TEST(CaseMapping, KeepsTheWindowsCallingContract) {
    WCHAR out[16] = {};
    // Five units and the terminator make 6. U+0130 becomes a single i, so the length does not
    // change.
    EXPECT_EQ(lower(u"ÄBC\u0130Z", -1, nullptr, 0), 6) << "the size, terminator included";
    EXPECT_EQ(lower(u"ÄBC\u0130Z", -1, out, 16), 6);
    EXPECT_EQ(std::u16string(out), u"äbciz");
    // With a count given, the zero in the middle is text like any other and no terminator is
    // added: 5 in, 5 out.
    EXPECT_EQ(lower(u"AB\0CD", 5, out, 16), 5) << "a counted text maps its zeros too";
    EXPECT_EQ(std::u16string(out, 5), std::u16string(u"ab\0cd", 5));
    // Three units do not fit into two, and the call fails instead of cutting the text.
    EXPECT_EQ(lower(u"ABC", 3, out, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    WCHAR inPlace[] = u"MiXeD";
    // Source and destination may be the same buffer, since each unit maps to one unit.
    EXPECT_EQ(lower(inPlace, -1, inPlace, 6), 6);
    EXPECT_EQ(std::u16string(inPlace), u"mixed");
    // Shifted by one, the destination would overwrite units not yet read, so the call is refused.
    EXPECT_EQ(lower(inPlace, 4, inPlace + 1, 5), 0) << "a partial overlap";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(lower(u"A", 0, out, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LCMapStringEx(nullptr, LCMAP_LOWERCASE, u"A", -1, out, 16, nullptr, nullptr, 0), 2)
        << "the user's locale";
    EXPECT_EQ(LCMapStringEx(u"tr-TR", LCMAP_LOWERCASE, u"A", -1, out, 16, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LCMapStringEx(u"", 0x200 /* upper case */, u"a", -1, out, 16, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    // Two surrogates and the terminator give 3. The character does have a lower case in Unicode,
    // but this mapping works on single units.
    WCHAR pair[] = u"\U00010400"; // outside the BMP: kept as it is
    EXPECT_EQ(lower(pair, -1, out, 16), 3);
    EXPECT_EQ(std::u16string(out), std::u16string(pair));

    // The failure stays in force until the end of the scope, so it has to come after every other
    // check.
    machine::ScopedFailure failure("LCMapStringEx", ERROR_OUTOFMEMORY);
    EXPECT_EQ(lower(u"A", -1, out, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
}

// Python's lower-case of each BMP code point where it is one character (the
// simple mapping), "-" where the full mapping expands.
std::vector<std::string> pythonLowerCaseOfTheBmp() {
    // Surrogates are printed as they are, so there is one line per code unit and the line number
    // is the code point. Error output is discarded; without python3 the list simply comes back
    // short.
    const char* script = "python3 -c \"import sys\n"
                         "for cp in range(0x10000):\n"
                         "    s = chr(cp).lower() if not 0xD800 <= cp <= 0xDFFF else chr(cp)\n"
                         "    print('%x' % ord(s) if len(s) == 1 else '-')\" 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(script, "r");
    if (pipe == nullptr) {
        return lines;
    }
    char line[32];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // For an empty line find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
        // erased.
        text.erase(text.find_last_not_of("\r\n") + 1);
        lines.push_back(text);
    }
    pclose(pipe);
    return lines;
}

TEST(CaseMapping, AgreesWithPythonOverTheWholeBmp) {
    const std::vector<std::string> oracle = pythonLowerCaseOfTheBmp();
    if (oracle.size() != 0x10000) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    // The text starts with U+0000, so it can only be mapped with an explicit count.
    std::u16string all(0x10000, u'\0');
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<char16_t>(i);
    }
    std::u16string mapped(all.size(), u'\0');
    ASSERT_EQ(lower(all.data(), 0x10000, mapped.data(), 0x10000), 0x10000);
    int compared = 0;
    for (std::size_t cp = 0; cp < all.size(); ++cp) {
        if (oracle[cp] == "-") {
            continue;
        }
        ++compared;
        const auto expected = static_cast<char16_t>(std::strtoul(oracle[cp].c_str(), nullptr, 16));
        ASSERT_EQ(mapped[cp], expected) << "U+" << std::hex << cp;
    }
    // Guards against an oracle that answers "-" nearly everywhere, which would let the loop pass
    // without comparing much.
    EXPECT_GT(compared, 0xFF00);
    // The loop skips U+0130 because Python lowers it to two characters, so it is checked by hand.
    EXPECT_EQ(mapped[0x130], u'i') << "the simple mapping where the full one expands";
}

} // namespace
