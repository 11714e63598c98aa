// Faults the format fuzzer found, each kept as the case that showed it.
#include "text/format/InternalKelvoCP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string windowsPointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}

std::string formatted(const char* format, const auto&... args) {
    return InternalKelvoCP::formatToCPString(format, args...).utf8StdString();
}

class FormatFuzzFindings : public ::testing::Test {
protected:
    static constexpr char kLiteral[] = "text";
    static constexpr char kUnterminated[3] = {'a', 'b', 'c'};
    static constexpr char16_t kWide[] = u"wide";
};

// "100%% %08lx ..." with a literal printed the address of a short-lived copy
// of the literal, so two calls with the same argument gave different texts.
TEST_F(FormatFuzzFindings, PointerConversionOfACharacterArrayShowsTheArraysAddress) {
    EXPECT_EQ(formatted("%p", kLiteral), windowsPointerText(kLiteral));
    EXPECT_EQ(formatted("%p", kUnterminated), windowsPointerText(kUnterminated));
    EXPECT_EQ(formatted("%p|%3s", kUnterminated, kUnterminated),
              windowsPointerText(kUnterminated) + "|abc");
    EXPECT_EQ(formatted("100%% %08lx", kLiteral), formatted("100%% %08lx", kLiteral));
}

TEST_F(FormatFuzzFindings, PointerConversionOfWideTextShowsTheCallersAddress) {
    EXPECT_EQ(formatted("%p", kWide), windowsPointerText(kWide));
    const char16_t* pointer = kWide;
    EXPECT_EQ(formatted("%p", pointer), windowsPointerText(kWide));
    const CXString text(u"wide");
    EXPECT_EQ(formatted("%p|%5S", text, text),
              windowsPointerText(static_cast<const char16_t*>(text)) + "| wide");
}

} // namespace
