/*
 * Checks a length that carries its unit: conversion between units, comparison, setters and display
 * text. Thousandths of a millimetre serve as the common measure, both for the expected unit sizes
 * and for the precision at which two lengths count as equal. Unit numbers without a known size are
 * tried throughout, and converting from or to them gives 0.
 */
#include "values/Dimension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Units = Dimension::UnitsEnum;

// Widens char by char, so it suits ASCII text only.
CXString wide(const std::string& text) {
    return CXString(std::u16string(text.begin(), text.end()).c_str());
}

} // namespace

TEST(Dimension, EveryUnitHasItsSizeAndText) {
    // Holds the length of one unit in thousandths of a millimetre; 0 stands for a unit without a
    // size.
    struct Case {
        int units;
        double thousandthsOfMillimetre;
        std::string text;
    };
    // The inch rows derive from 25.4 mm, which is 25400 thousandths. A point is 1/72 of an inch,
    // about 352.78, and a DIU is 1/96, about 264.58.
    const std::vector<Case> cases = {
        {0, 25400, "[Inches]"},
        {1, 2540, "[10ths of Inches]"},
        {2, 254, "[100ths of Inches]"},
        {3, 25.4, "[1,000ths of Inches]"},
        {4, 2.54, "[10,000ths of Inches]"},
        {5, 1000, "[MMs]"},
        {6, 100, "[10ths of MMs]"},
        {7, 10, "[100ths of MMs]"},
        {8, 1, "[1,000ths of MMs]"},
        {9, 25400.0 / 72, "[Pts]"},
        {10, 2540.0 / 72, "[10ths of Pts]"},
        {11, 254.0 / 72, "[100ths of Pts]"},
        {12, 25400.0 / 96, "[DIUs]"},
        {13, 2540.0 / 96, "[10ths of DIUs]"},
        {14, 0, "UNKNOWN!"},
        {-1, 0, "UNKNOWN!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("unit " + std::to_string(c.units));
        const auto units = static_cast<Units>(c.units);
        EXPECT_DOUBLE_EQ(
            Dimension(1.0, units).GetDoubleValue(Dimension::THOUSANDTHS_OF_MILLIMETERS),
            c.thousandthsOfMillimetre);
        EXPECT_STREQ(Dimension::GetDebugDisplayString(units).utf8Bytes(), c.text.c_str());
        EXPECT_STREQ(Dimension(1.0, units).GetUnitsDebugDisplayString().utf8Bytes(),
                     c.text.c_str());
        // The reverse direction: 1 mm is 1000 thousandths, so in inches it is 1000 / 25400, about
        // 0.03937. The test for 0 avoids a division by zero and expects 0 for unknown units.
        EXPECT_DOUBLE_EQ(Dimension(1.0, Dimension::MILLIMETERS).GetDoubleValue(units),
                         c.thousandthsOfMillimetre == 0 ? 0.0 : 1000 / c.thousandthsOfMillimetre);
    }
}

TEST(Dimension, ComparesAtAThousandthOfAMillimetre) {
    const Dimension inch(1.0, Dimension::INCHES);
    EXPECT_TRUE(inch == Dimension(100.0, Dimension::HUNDREDTHS_OF_INCHES));
    EXPECT_TRUE(inch == Dimension(25.4, Dimension::MILLIMETERS));
    EXPECT_TRUE(inch == Dimension(72.0, Dimension::POINTS));
    EXPECT_TRUE(inch == Dimension(96.0, Dimension::DIUS));

    // A point is about 352.78 thousandths, which rounds to 353. All the comparison operators must
    // agree on the rounded value, although the exact value read through GetDoubleValue stays
    // unrounded.
    const Dimension point(1.0, Dimension::POINTS);
    EXPECT_NEAR(point.GetDoubleValue(Dimension::THOUSANDTHS_OF_MILLIMETERS), 352.7777777, 1e-6);
    EXPECT_TRUE(point == Dimension(353.0, Dimension::THOUSANDTHS_OF_MILLIMETERS));
    EXPECT_TRUE(point < Dimension(354.0, Dimension::THOUSANDTHS_OF_MILLIMETERS));
    EXPECT_TRUE(point <= Dimension(353.0, Dimension::THOUSANDTHS_OF_MILLIMETERS));
    EXPECT_FALSE(point != Dimension(353.0, Dimension::THOUSANDTHS_OF_MILLIMETERS));

    // 0.0004 mm is 0.4 thousandths and rounds to 0, while 0.0005 mm is 0.5 and rounds to 1.
    const Dimension zero(0.0, Dimension::MILLIMETERS);
    EXPECT_TRUE(Dimension(0.0004, Dimension::MILLIMETERS) == zero);
    EXPECT_TRUE(Dimension(0.0005, Dimension::MILLIMETERS) > zero);  // the half rounds up
    EXPECT_TRUE(Dimension(-0.0005, Dimension::MILLIMETERS) < zero); // away from zero
    // Minus half a thousandth rounds to -1, so the two sides are equal.
    EXPECT_TRUE(Dimension(-0.0005, Dimension::MILLIMETERS) >=
                Dimension(-1.0, Dimension::THOUSANDTHS_OF_MILLIMETERS));
    // A unit without a size is 0 long.
    EXPECT_TRUE(Dimension(5.0, static_cast<Units>(14)) == zero);

    EXPECT_TRUE(Dimension::IsEquivalent(inch, Dimension(25.4, Dimension::MILLIMETERS),
                                        Dimension::MILLIMETERS, 1, 0.5));
    EXPECT_FALSE(Dimension::IsEquivalent(inch, Dimension(25.5, Dimension::MILLIMETERS),
                                         Dimension::MILLIMETERS, 1, 0.5));
    // With no decimals the gap of 0.1 mm no longer counts; with one decimal, just above, it does.
    EXPECT_TRUE(Dimension::IsEquivalent(inch, Dimension(25.5, Dimension::MILLIMETERS),
                                        Dimension::MILLIMETERS, 0, 0.5));
}

TEST(Dimension, ConvertsAndKeepsUnits) {
    Dimension length(1.0, Dimension::INCHES);
    // Changing the unit converts the stored value, so the length stays the same.
    length.SetUnits(Dimension::MILLIMETERS);
    EXPECT_EQ(length.GetUnits(), Dimension::MILLIMETERS);
    EXPECT_DOUBLE_EQ(length.GetValue().GetDoubleValue(), 25.4);
    // A unit without a size cannot express the length, so the value becomes 0.
    length.SetUnits(static_cast<Units>(14));
    EXPECT_DOUBLE_EQ(length.GetValue().GetDoubleValue(), 0.0);

    const Dimension dius(100.0, Dimension::DIUS);
    EXPECT_DOUBLE_EQ(dius.GetDoubleValue(Dimension::INCHES), 100 * (25400.0 / 96) / 25400);
    // 100 DIUs are 1.041666... inches, cut to 1.04 at two decimals. The result also carries an
    // extra 1e-7, which must be in the expected value because EXPECT_DOUBLE_EQ tolerates only a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(dius.GetDoubleValue(Dimension::INCHES, 2, 0.5), 1.04 + 1e-7);
    EXPECT_DOUBLE_EQ(dius.GetValue(Dimension::INCHES, 2, 0.5).GetDoubleValue(), 1.04 + 1e-7);

    Dimension set;
    EXPECT_EQ(set.GetUnits(), Dimension::HUNDREDTHS_OF_MILLIMETERS);
    // Without a unit argument the setter keeps the current unit.
    set.SetDoubleValue(3.0);
    EXPECT_EQ(set.GetUnits(), Dimension::HUNDREDTHS_OF_MILLIMETERS);
    // The comma is read as a decimal separator, and the unit is replaced together with the value,
    // unlike with SetUnits.
    set.SetStringValue(wide("12,5"), Dimension::POINTS); // no conversion
    EXPECT_DOUBLE_EQ(set.GetValue().GetDoubleValue(), 12.5);
    EXPECT_EQ(set.GetUnits(), Dimension::POINTS);
    // The sign change must reach the object itself through the chained call, since the next line
    // reads -2 from it.
    set.SetValue(Number(2), Dimension::INCHES).ReverseSign();
    EXPECT_DOUBLE_EQ(set.GetDoubleValue(Dimension::INCHES), -2.0);
    EXPECT_DOUBLE_EQ(
        Dimension(wide(" 7.25 "), Dimension::MILLIMETERS).GetDoubleValue(Dimension::MILLIMETERS),
        7.25);
}

TEST(Dimension, Texts) {
    const Dimension inch(1.0, Dimension::INCHES);
    EXPECT_STREQ(inch.GetStringValue(Dimension::MILLIMETERS, 1, 0.5, true, false).utf8Bytes(),
                 "25.4");
    // Trailing zeros are kept here to fill the three decimals.
    EXPECT_STREQ(inch.GetStringValue(Dimension::MILLIMETERS, 3, 0.5, false, false).utf8Bytes(),
                 "25.400");
    EXPECT_EQ(inch.GetWideStringValue(Dimension::THOUSANDTHS_OF_MILLIMETERS, 0, 0.5, false, false)
                  .GetLength(),
              5); // "25400": never grouped
    EXPECT_STREQ(Dimension().GetDumpDisplayString(false).utf8Bytes(), "0.00 [100ths of MMs]");
    EXPECT_STREQ(Dimension(21.5, Dimension::MILLIMETERS).GetDumpDisplayString(true).utf8Bytes(),
                 "21.50 [MMs]");
    // The double nearest to 2.005 lies slightly below it, yet the text must show 2.01. The stored
    // value is printed even though the unit is unknown, because no conversion takes place.
    EXPECT_STREQ(Dimension(2.005, static_cast<Units>(99)).GetDumpDisplayString(false).utf8Bytes(),
                 "2.01 UNKNOWN!");
}
