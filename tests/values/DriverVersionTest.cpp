#include "values/DriverVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string textOf(const DriverVersion& v) {
    win::WORD a, b, c, d;
    v.GetWordComponents(a, b, c, d);
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d);
}
} // namespace

TEST(DriverVersion, BuildVersionIsAConstantOfTheImage) {
    EXPECT_EQ(textOf(gkoCurrentBuildDriverVersion), "8.158.0.0");
    EXPECT_EQ(textOf(DriverVersion()), "0.0.0.0");
}

TEST(DriverVersion, TwoLongHalvesRoundTrip) {
    const DriverVersion v(static_cast<win::LONG>(524288), static_cast<win::LONG>(65538));
    EXPECT_EQ(textOf(v), "8.0.1.2");
    win::LONG high = 0, low = 0;
    v.GetLongComponents(high, low);
    EXPECT_EQ(high, 524288);
    EXPECT_EQ(low, 65538);

    // A part of 0x8000 or more in the high word of a half gives a negative value.
    DriverVersion(0x8000, 1, 0xFFFF, 0xFFFF).GetLongComponents(high, low);
    EXPECT_EQ(high, static_cast<win::LONG>(0x80000001u));
    EXPECT_EQ(low, -1);
    EXPECT_EQ(textOf(DriverVersion(high, low)), "32768.1.65535.65535");
}

TEST(DriverVersion, OrdersPartByPartUnsigned) {
    const std::vector<DriverVersion> ascending = {
        {8, 158, 0, 0}, {8, 158, 0, 1}, {8, 159, 0, 0}, {9, 0, 0, 0}, {65535, 0, 0, 0}};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(textOf(ascending[i]) + " vs " + textOf(ascending[j]));
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
    EXPECT_TRUE(DriverVersion(1, 65535, 65535, 65535) < DriverVersion(65535, 0, 0, 0));
}
