// Feeds arbitrary bytes to the UTF-8 layer, to CPString and to the stand-in's
// code-page conversions, as UTF-8 and, pair by pair, as UTF-16. The validating
// algorithms must either raise a utf8 exception or give text that converts
// back to the input; the repairing and unchecked algorithms must never read
// past the input; the stand-in must agree with the UTF-8 layer on what is
// well-formed, and its size queries with what its conversions write.
#include "FuzzMachineFolder.h"
#include "FuzzUnitTestScope.h"
#include "errors/Utf8Exceptions.h"
#include "platform/text/CodePage.h"
#include "text/CPString.h"
#include "text/CPStringUtils.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Unchecked.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The trap ends the process at once, so a broken promise counts as a crash for the fuzzer, and
// unlike assert it stays active when NDEBUG is defined.
void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Every step either moves past one well-formed sequence or stays put.
void walkWithValidateNext(const char* begin, const char* end) {
    const char* position = begin;
    while (position != end) {
        const char* before = position;
        char32_t codePoint = 0;
        if (utf8::validate_next(position, end, codePoint) != utf8::VALID_SEQUENCE) {
            // A refusal must leave the position alone, because the loop itself then skips a single
            // byte and tries again. For E2 82 41, E2 and 82 are each refused and 41 is accepted.
            // Without the skip the loop would never end.
            check(position == before);
            ++position;
            continue;
        }
        check(position > before && position - before <= 4 && position <= end);
    }
}

// Units gathered before an exception are dropped with the local string. Empty input gives an empty
// string, not nullopt.
std::optional<std::u16string> strictUtf16(const char* begin, const char* end) {
    try {
        std::u16string units;
        utf8::utf8to16(begin, end, std::back_inserter(units));
        return units;
    } catch (const utf8::exception&) {
        return std::nullopt;
    }
}

// Needs non-empty bytes: a size of zero is taken as a refusal, and an empty input would look the
// same.
std::optional<std::u16string> standInUtf16(const std::string& bytes) {
    const int count = static_cast<int>(bytes.size());
    const int size = win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes.data(),
                                              count, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::u16string units(static_cast<std::size_t>(size), u'\0');
    // The count is passed explicitly, so embedded NULs are converted too and no terminator is
    // added to the size.
    check(win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes.data(), count,
                                   units.data(), size) == size);
    return units;
}

// Without the invalid-characters flag every input converts: the size query
// counts exactly what the conversion writes, and the result is well-formed.
void checkLenientStandIn(const std::string& bytes) {
    const int count = static_cast<int>(bytes.size());
    const int size = win::MultiByteToWideChar(win::CP_UTF8, 0, bytes.data(), count, nullptr, 0);
    check(size > 0);
    std::u16string units(static_cast<std::size_t>(size), u'\0');
    check(win::MultiByteToWideChar(win::CP_UTF8, 0, bytes.data(), count, units.data(), size) ==
          size);
    const int size8 =
        win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), size, nullptr, 0, nullptr, nullptr);
    std::string back(static_cast<std::size_t>(size8), '\0');
    check(win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), size, back.data(), size8, nullptr,
                                   nullptr) == size8);
    // Replacement has already happened on the way to UTF-16, so the units hold no lone surrogate
    // and the way back must lose nothing.
    check(strictUtf16(back.data(), back.data() + back.size()) == units);
}

void checkLenientStandIn(const std::u16string& units) {
    const int count = static_cast<int>(units.size());
    const int size = win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), count, nullptr, 0,
                                              nullptr, nullptr);
    check(size > 0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    check(win::WideCharToMultiByte(win::CP_UTF8, 0, units.data(), count, bytes.data(), size,
                                   nullptr, nullptr) == size);
    // Only well-formedness is checked here, since a lone surrogate in the input is replaced and
    // the units would not come back the same.
    check(strictUtf16(bytes.data(), bytes.data() + bytes.size()).has_value());
}

void checkUtf8Input(const char* begin, const char* end) {
    walkWithValidateNext(begin, end);
    const std::string bytes(begin, end);
    const std::optional<std::u16string> units = strictUtf16(begin, end);
    if (units) {
        std::string back;
        utf8::utf16to8(units->begin(), units->end(), std::back_inserter(back));
        // Strict UTF-8 allows one encoding per code point, so the bytes must return exactly, not
        // merely as equivalent text.
        check(back == bytes);
    }
    if (!bytes.empty()) {
        check(standInUtf16(bytes) == units);
        checkLenientStandIn(bytes);
    }

    std::string repaired;
    bool status = false;
    try {
        utf8::replace_invalid_and_status(begin, end, std::back_inserter(repaired), U'?', status);
        check(strictUtf16(repaired.data(), repaired.data() + repaired.size()).has_value());
        // The status is true exactly when the repair changed nothing. If the exception cuts the
        // repair short, the output may be partial, so only the status is tested.
        check(status == (repaired == bytes));
    } catch (const utf8::CPExceptionNotEnoughRoom&) {
        check(!status);
    }

    std::u32string values;
    utf8::unchecked::utf8to32(begin, end, std::back_inserter(values));
    check(values.size() <= bytes.size());
    std::u16string lenient;
    utf8::unchecked::utf8to16(begin, end, std::back_inserter(lenient));
    // A code point takes at least one byte and gives at most two units, so 3 bytes can give no
    // more than 6 units, even when the last sequence is cut short.
    check(lenient.size() <= 2 * bytes.size());

    bool fixed = false;
    const std::string fixedText =
        CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(bytes, fixed);
    check(!fixed || fixedText == bytes);
    try {
        // Ill-formed input may end in an empty result or in an exception; well-formed input must
        // give the strict text. A leading NUL exempts the returned text from the comparison.
        check(CPStringUtils::widenTo_wstring(bytes) == units.value_or(std::u16string()) ||
              (!bytes.empty() && bytes[0] == '\0'));
    } catch (const utf8::exception&) {
        check(!units.has_value());
    } catch (const std::runtime_error&) {
        check(!units.has_value()); // inside a unit-test scope the failure is reported instead
    }
    const std::u16string lenientWide = CPStringUtils::widenTo_wstringForLowLevelUtilities(bytes);
    check(bytes.empty() || bytes[0] == '\0' || !lenientWide.empty());

    const CPString text(begin, static_cast<std::uint64_t>(end - begin));
    try {
        const unsigned int length = text.lengthInCodePoints().value();
        check(units.has_value());
        // Starting at half the length keeps the index in range: 5 code points start at 2, and an
        // empty text at 0. With npos both calls must give the same tail.
        check(text.substring(SizeCodePoints32(length / 2), CPString::npos) ==
              text.substringRange(SizeCodePoints32(length / 2), CPString::npos));
    } catch (const utf8::exception&) {
        check(!units.has_value());
    }
}

void checkUtf16Input(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        // The low byte comes first: 3D D8 becomes 0xD83D. An odd last byte is ignored, so 5 bytes
        // give two units.
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    if (units.empty()) {
        return;
    }
    std::optional<CPString> text;
    try {
        text = CPString(units);
    } catch (const utf8::CPExceptionInvalidUtf16&) {
    }
    const int size8 =
        win::WideCharToMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, units.data(),
                                 static_cast<int>(units.size()), nullptr, 0, nullptr, nullptr);
    // A size of zero means refusal here, which is why empty input returned earlier. Both sides
    // must refuse the same texts, such as one with a lone surrogate.
    check((size8 != 0) == text.has_value());
    checkLenientStandIn(units);
    const std::string lenient = CPStringUtils::narrowToStdStringForLowLevelUtilities(units);
    check(strictUtf16(lenient.data(), lenient.data() + lenient.size()).has_value());
    if (text) {
        check(static_cast<std::u16string>(*text) == units);
        check(units[0] == u'\0' ||
              CPStringUtils::narrowToStdString(units) == text->utf8StdString());
        check(text->sizeOfUtf8RawBytes().value() == static_cast<unsigned int>(size8));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls this once before the first input, so the folder is set for the whole run.
    fuzzing::useFreshMachineFolder("Utf8TextConversions");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    // The input has no terminator, so its end is always passed along with its start.
    fuzzing::runInsideUnitTestScopeWhereItMakesNoDifference(
        [begin, size] { checkUtf8Input(begin, begin + size); });
    fuzzing::runInsideUnitTestScopeWhereItMakesNoDifference(
        [data, size] { checkUtf16Input(data, size); });
    return 0;
}
