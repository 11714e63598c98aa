/*
 * Converts a length by way of thousandths of a millimetre: the stored number times the size of its
 * own unit, divided by the size of the target unit. The converting getters, SetUnits and the
 * number text all take this path, while the comparison operators stop at the middle value and
 * round it to a whole number. The state is just the number and its unit. Setters overwrite one or
 * both as given; SetUnits alone recalculates the number so that the length stays the same.
 */
#include "values/Dimension.h"

#include "text/format/InternalKelvoCP.h"

#include <string>

namespace {

struct UnitFacts {
    double thousandthsOfMillimetre; // the size of one unit
    const char* debugText;
};

// The enum value is the index into this table, so the rows must keep the order of UnitsEnum. Point
// and DIU sizes are left as divisions to keep full double precision: one point is 25400 / 72,
// about 352.78.
constexpr UnitFacts kUnits[] = {
    {25400.0, "[Inches]"},
    {2540.0, "[10ths of Inches]"},
    {254.0, "[100ths of Inches]"},
    {25.4, "[1,000ths of Inches]"},
    {2.54, "[10,000ths of Inches]"},
    {1000.0, "[MMs]"},
    {100.0, "[10ths of MMs]"},
    {10.0, "[100ths of MMs]"},
    {1.0, "[1,000ths of MMs]"},
    {25400.0 / 72.0, "[Pts]"},
    {2540.0 / 72.0, "[10ths of Pts]"},
    {254.0 / 72.0, "[100ths of Pts]"},
    {25400.0 / 96.0, "[DIUs]"},
    {2540.0 / 96.0, "[10ths of DIUs]"},
};
// Taken from the table, so a new row also widens the range that factsOf accepts.
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];

// The enum has a signed 32-bit base and can carry values outside the table, negative ones
// included. These give null, which callers must test before use.
const UnitFacts* factsOf(Dimension::UnitsEnum units) {
    return units >= 0 && units < kUnitCount ? &kUnits[units] : nullptr;
}

// Halves round away from zero.
constexpr double kComparisonThreshold = 0.499999;

} // namespace

Dimension::Dimension(const Number& value, UnitsEnum units) noexcept
    : m_value(value), m_units(units) {}

Dimension::Dimension(double value, UnitsEnum units) noexcept : m_value(value), m_units(units) {}

Dimension::Dimension(const CXString& text, UnitsEnum units) : m_units(units) {
    m_value.SetStringValue(text, false);
}

// 2 inches give 2 * 25400 = 50800.
double Dimension::GetDimensionInThousandthsOfMM() const noexcept {
    const UnitFacts* facts = factsOf(m_units);
    return facts != nullptr ? m_value.GetDoubleValue() * facts->thousandthsOfMillimetre : 0.0;
}

// 1 inch into points is 25400 / (25400 / 72) = 72. Asking for the unit already held still
// multiplies and divides, so the last bits may differ from the stored number; GetValue without
// arguments returns that number untouched.
double Dimension::GetDoubleValue(UnitsEnum units) const noexcept {
    const UnitFacts* facts = factsOf(units);
    return facts != nullptr ? GetDimensionInThousandthsOfMM() / facts->thousandthsOfMillimetre
                            : 0.0;
}

Number Dimension::GetValue(UnitsEnum units) const noexcept {
    return Number(GetDoubleValue(units));
}

double Dimension::GetDoubleValue(UnitsEnum units, unsigned int decimals,
                                 double threshold) const noexcept {
    // Rounding comes after the conversion, so decimals counts places in the target unit.
    return Number::Round(GetDoubleValue(units), decimals, threshold);
}

Number Dimension::GetValue(UnitsEnum units, unsigned int decimals,
                           double threshold) const noexcept {
    return Number(GetDoubleValue(units, decimals, threshold));
}

Dimension& Dimension::SetValue(const Number& value) noexcept {
    m_value = value;
    return *this;
}

Dimension& Dimension::SetDoubleValue(double value) noexcept {
    m_value.SetValue(value);
    return *this;
}

Dimension& Dimension::SetValue(const Number& value, UnitsEnum units) noexcept {
    m_value = value;
    m_units = units;
    return *this;
}

Dimension& Dimension::SetDoubleValue(double value, UnitsEnum units) noexcept {
    m_value.SetValue(value);
    m_units = units;
    return *this;
}

Dimension& Dimension::SetStringValue(const CXString& text) {
    m_value.SetStringValue(text, false);
    return *this;
}

Dimension& Dimension::SetStringValue(const CXString& text, UnitsEnum units) {
    m_value.SetStringValue(text, false);
    m_units = units;
    return *this;
}

// The number must be converted before m_units changes, because the conversion reads the old unit:
// 1 inch becomes 25400 / 1000 = 25.4 millimetres. Switching to an unknown unit stores 0, and the
// former length cannot be recovered by switching back.
Dimension& Dimension::SetUnits(UnitsEnum units) noexcept {
    m_value.SetValue(GetDoubleValue(units));
    m_units = units;
    return *this;
}

Dimension& Dimension::ReverseSign() noexcept {
    m_value.ReverseSign();
    return *this;
}

namespace {
// All six operators share this rounding, so they agree with each other: for two lengths exactly
// one of <, == and > holds. 1 inch and 72 points both come to 25400 and are equal, even if their
// doubles differ slightly.
int roundedThousandths(double thousandths) {
    return Number(thousandths).GetIntValue(kComparisonThreshold);
}
} // namespace

// A length in an unknown unit counts as 0 here, so it equals any zero length.
bool Dimension::operator==(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) ==
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

bool Dimension::operator!=(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) !=
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

bool Dimension::operator<(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) <
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

bool Dimension::operator<=(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) <=
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

bool Dimension::operator>(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) >
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

bool Dimension::operator>=(const Dimension& other) const noexcept {
    return roundedThousandths(GetDimensionInThousandthsOfMM()) >=
           roundedThousandths(other.GetDimensionInThousandthsOfMM());
}

// The caller picks the precision through units and decimals, so the answer can differ from
// operator==, whose step is fixed. With an unknown unit both sides become 0.
bool Dimension::IsEquivalent(const Dimension& a, const Dimension& b, UnitsEnum units,
                             unsigned int decimals, double threshold) noexcept {
    return Number::IsEquivalent(a.GetValue(units), b.GetValue(units), decimals, threshold);
}

// Hands over the unrounded conversion and leaves rounding to the formatter, so the value is not
// rounded twice.
CPString Dimension::GetStringValue(UnitsEnum units, unsigned int decimals, double threshold,
                                   bool trimZeros, bool useLocale) const {
    return GetValue(units).GetStringValue(decimals, threshold, false, trimZeros, useLocale);
}

CXString Dimension::GetWideStringValue(UnitsEnum units, unsigned int decimals, double threshold,
                                       bool trimZeros, bool useLocale) const {
    return GetValue(units).GetWideStringValue(decimals, threshold, false, trimZeros, useLocale);
}

CPString Dimension::GetDebugDisplayString(UnitsEnum units) {
    const UnitFacts* facts = factsOf(units);
    return CPString(facts != nullptr ? facts->debugText : "UNKNOWN!");
}

CPString Dimension::GetUnitsDebugDisplayString() const {
    return GetDebugDisplayString(m_units);
}

// Shows the number as stored, in its own unit and without conversion.
CPString Dimension::GetDumpDisplayString(bool) const {
    return InternalKelvoCP::formatToCPString("%s %s",
                                             m_value.GetDumpDisplayString(2, kComparisonThreshold),
                                             GetUnitsDebugDisplayString());
}

void Dimension::Dump(DumpArgs) const {}
