// The C runtime's counted printf as the format engine relies on it: one
// conversion specification in the Windows printf dialect and its one argument,
// printed by the platform's snprintf but answering in the older termination
// contract. The dialect is kept whatever glibc does: "l" reads 32 bits, "I64"
// and "I" are size prefixes, "%p" is sixteen upper-case hexadecimal digits,
// "%n" never stores and a conversion specification the dialect does not know fails like
// a runtime error. The argument is read as what it is, never as what the
// conversion specification claims, so no conversion reads memory the argument lacks.
#pragma once

#include "text/format/CrtArgument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace InternalKelvoCP {

class CountedPrintf {
public:
    // windowsSpecification: one whole conversion specification, '%' through conversion.
    CountedPrintf(std::string_view windowsSpecification, const CrtArgument& argument);
    CountedPrintf(const CountedPrintf&) = delete;
    CountedPrintf& operator=(const CountedPrintf&) = delete;

    // Writes at most count bytes at destination and returns the length of the
    // text when the text and a NUL after it fit; count when only the text fits
    // (no NUL then); a negative value when the text does not fit or the
    // runtime fails. With no destination and a count of 0 it returns the
    // length the text needs, NUL excluded, or a negative value on failure.
    int print(char* destination, std::size_t count) const;

private:
    enum class PassAs : std::uint8_t {
        Refused,
        Nothing,
        Int,
        UnsignedInt,
        LongLong,
        UnsignedLongLong,
        Double,
        Text,
        WideCharacter,
    };

    void translate(std::string_view windowsSpecification, const CrtArgument& argument);
    void translateInteger(std::string_view sizePrefix, const CrtArgument& argument,
                          char conversion);
    void translateText(const CrtArgument& argument);
    int runtimePrint(char* destination, std::size_t count) const;
    int printPlainDigits(char* destination, std::size_t count) const;
    const char* textToPrint() const noexcept;

    std::string format_;
    PassAs passAs_ = PassAs::Refused;
    std::uint64_t integer_ = 0;
    double floating_ = 0.0;
    const char* text_ = nullptr;
    // A value that is not text printed under a text conversion: its own text.
    std::string renderedText_;
    bool printsRenderedText_ = false;
    // An integer conversion with nothing but its digits.
    bool printsPlainDigits_ = false;
    char conversion_ = '\0';
};

} // namespace InternalKelvoCP
