// One printf conversion specification cut out of a format text. The format
// engine renders plain "%s", "%S" and "%%" itself and hands every other
// conversion specification, with its one argument, to the C runtime; this class finds
// where such a conversion specification ends and keeps its text.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <string>

namespace InternalKelvoCP {

class KELVO_API FormatSpecification {
public:
    // Parses the conversion specification whose '%' lies just before textAfterPercent.
    // Throws CPExceptionInvalidArgument for a character no conversion specification may
    // hold and for a conversion specification cut short by the end of the text.
    static FormatSpecification parseAfterFirstPercentCharacter(const char* textAfterPercent);

    FormatSpecification(const FormatSpecification& other);
    // The source's text is left empty; it keeps its end position and conversion.
    FormatSpecification(FormatSpecification&& other) noexcept;
    FormatSpecification& operator=(const FormatSpecification& other);
    FormatSpecification& operator=(FormatSpecification&& other) noexcept;
    ~FormatSpecification();

    // Where the caller's scan of its format text resumes: just past the
    // conversion character. Valid only while the caller's text lives.
    const char* getEndOfFormatSpecificationInOriginalString() const noexcept { return end_; }
    bool isSinglePercentCharacter() const noexcept { return conversion_ == '%'; }
    char getFormatSpecifierCharacter() const noexcept { return conversion_; }
    // Bytes of the conversion specification text, the leading '%' included.
    std::uint64_t getFormatSpecificationLength() const noexcept { return text_.size(); }
    const char* getFormatSpecificationString() const noexcept { return text_.c_str(); }

    // 'S' (wide text for a narrow printf) becomes 's': the engine hands every
    // text to the runtime as UTF-8 bytes.
    void convertWideCharFormatSpecifierCharacterToMultibyteSpecifier();
    // The reverse, 's' becomes 'S'.
    void convertMultibyteFormatSpecifierCharacterToWideCharacterSpecifier();

private:
    explicit FormatSpecification(const char* textAfterPercent);

    void replaceConversionCharacter(char from, char to);

    std::string text_;
    const char* end_;
    char conversion_;
};

} // namespace InternalKelvoCP
