/*
 * Walks the text after a '%' one character at a time, copying what it passes, and stops at the
 * first conversion character. Two table lookups, character to class and class to category, decide
 * whether the walk goes on, ends or throws. Flags, width, precision and length modifiers may come
 * in any order here, so "5-d" parses as readily as "-5d". The stored text can later have its
 * conversion letter swapped between 's' and 'S', while the end pointer still refers to the
 * caller's text.
 */
#include "text/format/FormatSpecification.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <array>
#include <utility>

namespace InternalKelvoCP {

namespace {

// The parse acts only on kConversion, which ends it, and kInvalid, which throws; the other four
// all mean "keep the character and go on".
enum Category : std::uint8_t {
    kInvalid = 0,
    kFlag = 1,
    kWidth = 2,
    kPrecision = 3,
    kLengthModifier = 4,
    kConversion = 5,
};

constexpr unsigned char kFirstClassifiedCharacter = 32; // ' '
// The class table has one entry for each character in this range, 122 - 32 + 1 = 91, so its size
// must change with either bound.
constexpr unsigned char kLastClassifiedCharacter = 122; // 'z'

// Class of every character from ' ' to 'z'; the category table below says
// what each class means to the parse.
constexpr std::array<std::uint8_t, 91> kClassTable = [] {
    // Starts as all zeros, so a character that no set call names, such as 'b', stays in class 0
    // and is invalid.
    std::array<std::uint8_t, 91> table{};
    auto set = [&table](const char* characters, std::uint8_t characterClass) {
        for (const char* c = characters; *c != '\0'; ++c) {
            table[static_cast<unsigned char>(*c) - kFirstClassifiedCharacter] = characterClass;
        }
    };
    set(" ", 1);
    set("+", 2);
    set("-", 3);
    set("#", 4);
    set("0", 5);
    set("'", 6);
    set("*", 7);
    set("123456789", 8);
    set(".", 9);
    set("h", 10);
    set("l", 11);
    set("Lq", 12);
    set("zZ", 13);
    set("%", 14);
    set("di", 15);
    set("u", 16);
    set("o", 17);
    set("xX", 18);
    set("eEfFgG", 19);
    set("c", 20);
    set("sS", 21);
    set("p", 22);
    set("n", 23);
    set("m", 24);
    set("C", 25);
    set("aA", 26);
    set("t", 27);
    set("j", 28);
    set("I", 29);
    return table;
}();

// Indexed by class number, so the order of entries matters: '%' has code 37, sits at index 5 of
// the class table with class 14, and entry 14 here makes it a conversion.
constexpr std::array<std::uint8_t, 32> kCategoryTable = {
    kInvalid,                                                                         // class 0
    kFlag,           kFlag,           kFlag,           kFlag,           kFlag, kFlag, // 1-6
    kWidth,          kWidth,                                                          // 7-8
    kPrecision,                                                                       // 9
    kLengthModifier, kLengthModifier, kLengthModifier, kLengthModifier,               // 10-13
    kConversion,     kConversion,     kConversion,     kConversion,                   // 14-17
    kConversion,     kConversion,     kConversion,     kConversion,                   // 18-21
    kConversion,     kConversion,     kConversion,     kConversion,                   // 22-25
    kConversion,                                                                      // 26
    kLengthModifier, kLengthModifier,                                                 // 27-28
    kFlag,                                                                            // 29
    kInvalid,        kInvalid,                                                        // 30-31
};

std::uint8_t categoryOf(unsigned char c) noexcept {
    // Must come before the subtraction: a newline (10) would otherwise give index -22. Bytes from
    // 128 up, as in UTF-8 sequences, are refused here too.
    if (c < kFirstClassifiedCharacter || c > kLastClassifiedCharacter) {
        return kInvalid;
    }
    return kCategoryTable[kClassTable[c - kFirstClassifiedCharacter]];
}

constexpr const char* kParserFunctionText =
    "InternalKelvoCP::FormatSpecification::FormatSpecification";

// textSoFar includes the leading '%'; a format that ends after "%-5" passes "%-5".
[[noreturn]] void throwUnfinishedSpecification(const std::string& textSoFar) {
    kelvoThrow<CPExceptionInvalidArgument>(
        KELVO_THROW_SITE("CPExceptionInvalidArgument", kParserFunctionText),
        "No valid format specifier characters in '%s'", textSoFar);
}

// restOfFormat starts just after the '%', not at the offending character, so it also shows what
// was accepted before it.
[[noreturn]] void throwInvalidCharacter(char offending, const char* restOfFormat) {
    kelvoThrow<CPExceptionInvalidArgument>(
        KELVO_THROW_SITE("CPExceptionInvalidArgument", kParserFunctionText),
        "Invalid character, %c, in a format specification, %s", offending, restOfFormat);
}

} // namespace

FormatSpecification
FormatSpecification::parseAfterFirstPercentCharacter(const char* textAfterPercent) {
    return FormatSpecification(textAfterPercent);
}

// Needs a NUL-terminated text. The initial end_ and conversion_ are placeholders: the one normal
// return sets both, and every other way out throws.
FormatSpecification::FormatSpecification(const char* textAfterPercent)
    : text_("%"), end_(textAfterPercent), conversion_('s') {
    const char* p = textAfterPercent;
    // A NUL is kInvalid to categoryOf, so without this test a lone '%' at the end would be
    // reported as an invalid character rather than as unfinished.
    if (*p == '\0') {
        throwUnfinishedSpecification(text_);
    }
    for (;;) {
        const char c = *p;
        const std::uint8_t category = categoryOf(static_cast<unsigned char>(c));
        // For "-5d rest" text_ ends as "%-5d" and end_ points at the space; for "%%" the second
        // '%' is itself the conversion, found on the first pass.
        if (category == kConversion) {
            text_ += c;
            conversion_ = c;
            end_ = p + 1;
            return;
        }
        if (category == kInvalid) {
            throwInvalidCharacter(c, textAfterPercent);
        }
        text_ += c;
        ++p;
        if (*p == '\0') {
            throwUnfinishedSpecification(text_);
        }
    }
}

FormatSpecification::FormatSpecification(const FormatSpecification& other) = default;

FormatSpecification::FormatSpecification(FormatSpecification&& other) noexcept
    : text_(std::move(other.text_)), end_(other.end_), conversion_(other.conversion_) {
    // A moved-from std::string has an unspecified value, so clearing it is what guarantees the
    // empty text.
    other.text_.clear();
}

FormatSpecification& FormatSpecification::operator=(const FormatSpecification& other) {
    if (this != &other) {
        text_ = other.text_;
        end_ = other.end_;
        conversion_ = other.conversion_;
    }
    return *this;
}

FormatSpecification& FormatSpecification::operator=(FormatSpecification&& other) noexcept {
    // Without this test a self-move would reach the clear below and lose the object's own text.
    if (this != &other) {
        text_ = std::move(other.text_);
        other.text_.clear();
        end_ = other.end_;
        conversion_ = other.conversion_;
    }
    return *this;
}

FormatSpecification::~FormatSpecification() = default;

void FormatSpecification::convertWideCharFormatSpecifierCharacterToMultibyteSpecifier() {
    replaceConversionCharacter('S', 's');
}

void FormatSpecification::convertMultibyteFormatSpecifierCharacterToWideCharacterSpecifier() {
    replaceConversionCharacter('s', 'S');
}

void FormatSpecification::replaceConversionCharacter(char from, char to) {
    if (conversion_ != from) {
        return;
    }
    conversion_ = to;
    // The first match is the conversion character itself, since 's' and 'S' both end the parse and
    // so cannot occur earlier in the text. A moved-from object has empty text but keeps its
    // conversion; then nothing is found and only conversion_ changes.
    const std::size_t position = text_.find(from);
    if (position != std::string::npos) {
        text_[position] = to;
    }
}

} // namespace InternalKelvoCP
