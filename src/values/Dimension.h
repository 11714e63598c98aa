// Dimension: a length with its unit. Paper sizes, margins and offsets travel as
// a Dimension, convert between fourteen units of inches, millimetres, points
// and device-independent units, and compare at a resolution of one thousandth
// of a millimetre. A unit outside the fourteen has no size: lengths in it and
// conversions into it are 0.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "values/Number.h"

#include <cstdint>

class KELVO_API Dimension {
public:
    enum UnitsEnum : std::int32_t {
        INCHES = 0,
        TENTHS_OF_INCHES = 1,
        HUNDREDTHS_OF_INCHES = 2,
        THOUSANDTHS_OF_INCHES = 3,
        TEN_THOUSANDTHS_OF_INCHES = 4,
        MILLIMETERS = 5,
        TENTHS_OF_MILLIMETERS = 6,
        HUNDREDTHS_OF_MILLIMETERS = 7,
        THOUSANDTHS_OF_MILLIMETERS = 8,
        POINTS = 9, // 1/72 inch
        TENTHS_OF_POINTS = 10,
        HUNDREDTHS_OF_POINTS = 11,
        DIUS = 12, // device-independent units, 1/96 inch
        TENTHS_OF_DIUS = 13,
    };

    // 0 in hundredths of a millimetre.
    Dimension() noexcept = default;
    Dimension(const Number& value, UnitsEnum units) noexcept;
    Dimension(double value, UnitsEnum units) noexcept;
    // The value read as plain decimal text (see Number::SetStringValue).
    Dimension(const CXString& text, UnitsEnum units);
    Dimension(const Dimension&) noexcept = default;
    Dimension(Dimension&&) noexcept = default;
    Dimension& operator=(const Dimension&) noexcept = default;
    Dimension& operator=(Dimension&&) noexcept = default;
    ~Dimension() = default;

    Number GetValue() const noexcept { return m_value; }
    UnitsEnum GetUnits() const noexcept { return m_units; }
    // The length converted into units, optionally rounded as Number::Round does.
    double GetDoubleValue(UnitsEnum units) const noexcept;
    Number GetValue(UnitsEnum units) const noexcept;
    double GetDoubleValue(UnitsEnum units, unsigned int decimals, double threshold) const noexcept;
    Number GetValue(UnitsEnum units, unsigned int decimals, double threshold) const noexcept;

    // A new value; the unit stays unless one is given (no conversion).
    Dimension& SetValue(const Number& value) noexcept;
    Dimension& SetDoubleValue(double value) noexcept;
    Dimension& SetValue(const Number& value, UnitsEnum units) noexcept;
    Dimension& SetDoubleValue(double value, UnitsEnum units) noexcept;
    Dimension& SetStringValue(const CXString& text);
    Dimension& SetStringValue(const CXString& text, UnitsEnum units);
    // Converts the length into units and keeps it there.
    Dimension& SetUnits(UnitsEnum units) noexcept;
    Dimension& ReverseSign() noexcept;

    // Both lengths rounded to whole thousandths of a millimetre, then compared.
    bool operator==(const Dimension& other) const noexcept;
    bool operator!=(const Dimension& other) const noexcept;
    bool operator<(const Dimension& other) const noexcept;
    bool operator<=(const Dimension& other) const noexcept;
    bool operator>(const Dimension& other) const noexcept;
    bool operator>=(const Dimension& other) const noexcept;
    // Both converted into units and compared as Number::IsEquivalent does.
    static bool IsEquivalent(const Dimension& a, const Dimension& b, UnitsEnum units,
                             unsigned int decimals, double threshold) noexcept;

    // The length in units as number text, no unit text added, no grouping.
    CPString GetStringValue(UnitsEnum units, unsigned int decimals, double threshold,
                            bool trimZeros, bool useLocale) const;
    CXString GetWideStringValue(UnitsEnum units, unsigned int decimals, double threshold,
                                bool trimZeros, bool useLocale) const;

    // "[Inches]", "[100ths of MMs]", ... and "UNKNOWN!" for any other unit.
    static CPString GetDebugDisplayString(UnitsEnum units);
    CPString GetUnitsDebugDisplayString() const;
    // "21.50 [MMs]"; the argument has no effect.
    CPString GetDumpDisplayString(bool unused) const;
    // Writes nothing.
    void Dump(DumpArgs arguments) const;

private:
    double GetDimensionInThousandthsOfMM() const noexcept;

    Number m_value;
    UnitsEnum m_units = HUNDREDTHS_OF_MILLIMETERS;
};
