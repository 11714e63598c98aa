// Feeds arbitrary bytes, often malformed UTF-8, to CPString's positions,
// searches, edits and tokenizers, with positions and needles taken from the
// input. A member may refuse with the utf8 exceptions, CPExceptionOutOfRange or
// the standard library's range errors; it must never crash, hang, read outside
// the text, or change the text when it refuses (case changing aside). Where the
// text is well-formed, the results are checked against std::string.
#include "diagnostics/XUnitTestFacility.h"
#include "errors/ExceptionClasses.h"
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Runs an edit on a copy; a refused edit must leave the copy as it was.
template <class Edit>
void editOrRefuse(const CPString& text, Edit edit) {
    CPString copy = text;
    try {
        edit(copy);
    } catch (const utf8::exception&) {
        check(copy == text);
    } catch (const CPExceptionOutOfRange&) {
        check(copy == text);
    } catch (const std::out_of_range&) {
        check(copy == text);
    }
}

// Runs a query whose refusal is one of the expected exceptions.
template <class Query>
void queryOrRefuse(Query query) {
    try {
        query();
    } catch (const utf8::exception&) {
    } catch (const CPExceptionOutOfRange&) {
    } catch (const std::length_error&) {
    }
}

bool isWellFormed(const CPString& text) {
    try {
        text.lengthInCodePoints();
        return true;
    } catch (const utf8::exception&) {
        return false;
    }
}

// replaceAll as the plain loop: find, replace, go on after the replacement.
std::string replaceAllReference(std::string text, std::string_view search,
                                std::string_view replacement) {
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
    return text;
}

void checkRawByteSearches(const CPString& text, const std::string& needle, unsigned start) {
    const std::string& bytes = text.utf8StdString();
    const std::size_t forward =
        start >= bytes.size() ? std::string::npos : bytes.find(needle, start);
    const unsigned found = text.findUtf8RawBytes(CPString(needle), SizeRawBytes32(start)).value();
    check(forward == std::string::npos || forward >= bytes.size() ? found == 0xFFFFFFFFu
                                                                  : found == forward);
    const std::size_t backward =
        start == 0 ? std::string::npos
                   : bytes.rfind(needle, start >= bytes.size() ? std::string::npos : start);
    const unsigned last =
        text.reverseFindUtf8RawBytes(CPString(needle), SizeRawBytes32(start)).value();
    check(backward == std::string::npos || backward >= bytes.size() ? last == 0xFFFFFFFFu
                                                                    : last == backward);
}

void checkTokens(const CPString& text, char delimiter) {
    const std::vector<CPString> tokens = text.tokenize(delimiter);
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        joined += (i == 0 ? "" : std::string(1, delimiter)) + tokens[i].utf8StdString();
    }
    check(joined == text.utf8StdString());
    check(text.tokenize_as_string_views(delimiter).size() == tokens.size());
    check(!text.tokenizeUsingWhiteSpace().empty());
}

void exercise(const CPString& text, const std::string& needle, unsigned start, unsigned count) {
    const SizeCodePoints32 cpStart(start);
    const SizeCodePoints32 cpCount(count);
    const SizeRawBytes32 rawStart(start);
    const SizeRawBytes32 rawCount(count);
    const CPString needleText(needle);

    queryOrRefuse([&] { text.getIterator(cpStart); });
    queryOrRefuse([&] { text.atCodePoint(cpStart); });
    queryOrRefuse([&] { text.substring(cpStart, cpCount); });
    queryOrRefuse([&] { text.substring(rawStart, rawCount); });
    queryOrRefuse([&] { text.substringRange(cpStart, cpCount); });
    queryOrRefuse([&] { text.substringRange(rawStart, rawCount); });
    queryOrRefuse([&] { text.left(cpCount); });
    queryOrRefuse([&] { text.right(rawCount); });
    queryOrRefuse([&] { text.substring(text.getIteratorFromUtf8RawByteIndex(rawStart), cpCount); });
    queryOrRefuse([&] { text.find(needleText, cpStart); });
    queryOrRefuse([&] { text.reverseFind(needleText, cpStart); });
    queryOrRefuse(
        [&] { text.findIterator(needle.c_str(), text.getIteratorFromUtf8RawByteIndex(rawStart)); });
    queryOrRefuse([&] {
        text.reverseFindIterator(needleText, text.getIteratorFromUtf8RawByteIndex(rawStart));
    });
    queryOrRefuse([&] { text.find(static_cast<char32_t>(count), cpStart); });
    queryOrRefuse([&] { text.findFirstOf(needleText, cpStart); });
    queryOrRefuse([&] { text.findFirstNotOf(needle.c_str(), cpStart); });
    queryOrRefuse([&] { text.findFirstOfUtf8RawBytes(needleText, rawStart); });
    queryOrRefuse([&] { text.findFirstNotOfUtf8RawBytes(static_cast<char32_t>(count), rawStart); });
    queryOrRefuse([&] {
        text.findFirstNotOfIterator(needleText, text.getIteratorFromUtf8RawByteIndex(rawStart));
    });
    queryOrRefuse(
        [&] { text.findFirstOfUtf8RawBytesUsingAsciiCharacterSet(needleText, rawStart); });
    queryOrRefuse([&] { text.compareNoCase(std::u32string(text)); });
    queryOrRefuse([&] { text.startsWith(static_cast<char32_t>(count)); });
    queryOrRefuse([&] { text.endsWith(static_cast<char32_t>(count)); });
    queryOrRefuse([&] { text.contains(static_cast<char32_t>(count)); });
    checkRawByteSearches(text, needle, start);
    checkTokens(text, needle.empty() ? ',' : needle[0]);

    // Growing appends zero bytes; a few past the text are enough to see it.
    if (count <= text.sizeOfUtf8RawBytes().value() + 16) {
        editOrRefuse(text, [&](CPString& t) { t.resize(cpCount); });
    }
    editOrRefuse(text, [&](CPString& t) { t.erase(cpStart, cpCount); });
    editOrRefuse(text, [&](CPString& t) { t.erase(rawStart, rawCount); });
    editOrRefuse(
        text, [&](CPString& t) { t.erase(t.getIteratorFromUtf8RawByteIndex(rawStart), cpCount); });
    editOrRefuse(text, [&](CPString& t) { t.insert(cpStart, needleText); });
    editOrRefuse(text, [&](CPString& t) { t.insert(rawStart, needle.c_str()); });
    editOrRefuse(text, [&](CPString& t) {
        t.insert(t.getIteratorFromUtf8RawByteIndex(rawStart), needleText);
    });
    editOrRefuse(text, [&](CPString& t) {
        t.setAtReallyInefficient(cpStart, static_cast<char32_t>(count));
    });
    editOrRefuse(text, [&](CPString& t) { t.replace(needleText, CPString("xy"), cpStart); });
    editOrRefuse(text,
                 [&](CPString& t) { t.replace(static_cast<char32_t>(count), U'\u00E9', cpStart); });
    editOrRefuse(text, [&](CPString& t) { t.replace(needle.c_str(), "", rawStart); });
    editOrRefuse(text, [&](CPString& t) { t.remove(static_cast<char32_t>(count)); });
    editOrRefuse(text, [&](CPString& t) { t.toReverse(); });
    editOrRefuse(text, [&](CPString& t) {
        t.trim();
        t.removeExtraneousWhitespace();
    });
    CPString cased = text;
    queryOrRefuse([&] { cased.toUpper(); });

    const std::string replaced =
        CPString(text).replaceAll(needleText, CPString("ab")).utf8StdString();
    check(needle.empty() ? replaced == text.utf8StdString()
                         : replaced == replaceAllReference(text.utf8StdString(), needle, "ab"));

    if (isWellFormed(text)) {
        CPString twice = text;
        check(twice.toReverse().toReverse() == text);
        const unsigned length = text.lengthInCodePoints().value();
        const unsigned from = length == 0 ? 0 : start % (length + 1);
        check(text.substring(SizeCodePoints32(from), CPString::npos) ==
              text.substringRange(SizeCodePoints32(from), CPString::npos));
    }
}

} // namespace

// Most inputs make some member refuse. Inside a unit-test scope a refusal is
// not put to the exception facility's host, which is what makes it slow.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gGlobalUnitTestFacility.beginUnitTestScope();
    return 0;
}

// Input: start (2 bytes), count (2 bytes), needle length (1 byte, 0 to 3), the
// needle, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const unsigned start = data[0] | (data[1] << 8);
    const unsigned count = data[2] | (data[3] << 8);
    const std::size_t needleSize = std::min<std::size_t>(data[4] % 4, size - 5);
    const auto* rest = reinterpret_cast<const char*>(data + 5);
    const std::string needle(rest, needleSize);
    const CPString text(rest + needleSize, static_cast<std::uint64_t>(size - 5 - needleSize));
    exercise(text, needle, start, count);
    // The same positions at their extremes.
    exercise(text, needle, start | 0xFFFF0000u, count | 0xFFFF0000u);
    return 0;
}
