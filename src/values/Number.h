// Number: the library's measured-number value, one double with rounding to a
// number of decimals under a caller-given threshold, comparisons within 1e-6,
// and conversions to and from text, plain or in the user's locale conventions
// (decimal separator, digit grouping, negative sign), plus hexadecimal readers
// and the "#RRGGBB" text of a Windows colour value.
//
// Rounding keeps the fraction it drops in steps of 1e-5 and rounds up when
// that fraction exceeds the threshold (0.5 rounds an exact half down, 0.499999
// up, 1.0 truncates); every rounded result carries an added 1e-7 before its
// sign is restored.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <cstdint>
#include <mutex>

class KELVO_API Number {
public:
    Number() noexcept = default;
    Number(int value) noexcept; // also the body of the long form: long is 32 bits
    Number(double value) noexcept;
    // Value 0, then SetStringValue(text, useLocale).
    Number(const CXString& text, bool useLocale);
    Number(const Number&) noexcept = default;
    Number(Number&&) noexcept = default;
    Number& operator=(const Number&) noexcept = default;
    Number& operator=(Number&&) noexcept = default;
    ~Number() = default;

    Number& SetValue(int value) noexcept;
    Number& SetValue(double value) noexcept;

    double GetDoubleValue() const noexcept { return value_; }
    double GetDoubleValue(unsigned int decimals, double threshold) const noexcept;
    Number GetValue(unsigned int decimals, double threshold) const noexcept;
    // Rounded to 0 decimals under the threshold, truncated to 32 bits.
    int GetIntValue(double threshold) const noexcept;
    win::LONG GetLongValue(double threshold) const noexcept { return GetIntValue(threshold); }
    Number& ReverseSign() noexcept;

    static double Round(double value, unsigned int decimals, double threshold) noexcept;
    // Both rounded, scaled by 10^decimals and truncated to 64 bits, then equal.
    static bool IsEquivalent(const Number& a, const Number& b, unsigned int decimals,
                             double threshold) noexcept;

    // All within a tolerance of 1e-6, strict at both ends.
    bool operator==(const Number& other) const noexcept;
    bool operator!=(const Number& other) const noexcept;
    bool operator<(const Number& other) const noexcept;
    bool operator<=(const Number& other) const noexcept;
    bool operator>(const Number& other) const noexcept;
    bool operator>=(const Number& other) const noexcept;

    CXString GetWideStringValue(unsigned int decimals, double threshold, bool groupDigits,
                                bool trimZeros, bool useLocale) const;
    // The same text in UTF-8.
    CPString GetStringValue(unsigned int decimals, double threshold, bool groupDigits,
                            bool trimZeros, bool useLocale) const;
    // Plain text: no grouping, no trimming, no locale.
    CPString GetDumpDisplayString(unsigned int decimals, double threshold) const;

    // Reads decimal text ("12.5", "12,5", "-0.25", ".5"), digits only, or
    // hexadecimal text with "0x"; what cannot be read gives 0.
    Number& SetStringValue(const CXString& text, bool useLocale);

    // "0x1F", "#1F", "1F", "-0x10"; anything malformed gives 0.
    static std::int64_t ConvertHexStringToDecimalInt64(const CXString& text);
    static int ConvertHexStringToDecimalInt(const CXString& text);
    static win::LONG ConvertHexStringToDecimalLong(const CXString& text);
    // "#" and the three low bytes, lowest (red) first: 0x0000FF is "#FF0000".
    static CXString ConvertColorRefToHexString(const win::DWORD& colorRef);

private:
    // Note the order of the flags, unlike the public text members.
    CXString GetStringValueHelper(unsigned int decimals, double threshold, bool useLocale,
                                  bool groupDigits, bool trimZeros) const;

    // The locale's decimal separator (at most 10 units, zero-terminated),
    // filled on first locale-dependent use and kept for the life of the process
    // (a later change of locale is not seen). Constant initialised and
    // trivially destructible, so it exists from load to unload whatever the
    // order of static initialisation.
    static win::WCHAR m_scsDecimalPoint[11];
    static std::mutex m_scsDecimalPointMutex;
    // The cached separator, filled from the locale first when it is empty (or
    // blank, when fillWhenBlank); "." when the locale has none and
    // fallBackToPoint. Takes the mutex.
    static CXString cachedDecimalPoint(bool fillWhenBlank, bool fallBackToPoint);

    double value_ = 0.0;
};
