/*
 * Decides whether incoming XML bytes count as UTF-8 and, if they do, tests them by a trial
 * conversion to wide text. Well-formed bytes and bytes in another encoding are left alone; a
 * failed conversion is reported and followed by a second pass that builds a repaired copy. The
 * functions keep no state, and the input must hold at least one byte because the first is read
 * unconditionally.
 */
#include "xml/Utf8CheckOfXmlBytes.h"

#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "logging/DebugLoggingCategories.h"
#include "text/CPStringUtils.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr const char* kRepairNotice =
    "Exception thrown while converting the incoming UTF-8 XML data to std::wstring. This is "
    "typically an encoding error. Will retry the conversion without validating the encoding to "
    "try to do something useful with most of the incoming data.";

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed because tolower is undefined for negative char values, which
               // bytes above 0x7F can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The encoding a leading XML declaration names, or empty without one.
std::string_view declaredEncoding(std::string_view bytes) noexcept {
    // A UTF-8 byte-order mark before the declaration also fails this test; the result is then
    // empty, which counts as UTF-8.
    if (bytes.substr(0, 5) != "<?xml") {
        return {};
    }
    // Cutting at the end of the declaration keeps the word "encoding" in the document's body from
    // being found.
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) {
        return {};
    }
    std::size_t at = declaration.find_first_of("\"'", name);
    if (at == std::string_view::npos) {
        return {};
    }
    const char quote = declaration[at++];
    // The value ends at the same kind of quote that opened it: encoding='UTF-8' yields UTF-8.
    const std::size_t end = declaration.find(quote, at);
    return end == std::string_view::npos ? std::string_view() : declaration.substr(at, end - at);
}

} // namespace

bool Utf8CheckOfXmlBytes::isMeantAsUtf8(const unsigned char* data, unsigned long length) noexcept {
    if (data[0] == 0) {
        return false;
    }
    if (length >= 2 &&
        ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        return false;
    }
    const std::string_view encoding =
        declaredEncoding(std::string_view(reinterpret_cast<const char*>(data), length));
    return encoding.empty() || equalsIgnoringAsciiCase(encoding, "UTF-8") ||
           equalsIgnoringAsciiCase(encoding, "UTF8");
}

bool Utf8CheckOfXmlBytes::repairIfMalformed(const unsigned char* data, unsigned long length,
                                            std::string& repaired) {
    if (!isMeantAsUtf8(data, length)) {
        return false;
    }
    try {
        // The converted text is discarded; only whether the call throws matters.
        CPStringUtils::widenTo_wstring(reinterpret_cast<const char*>(data), length);
        return false;
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught,
            DebugContextReference(__FILE__, __LINE__, "MicrosoftXmlParser::parse",
                                  KC_UTILDLL | KC_XMLPARSE),
            kRepairNotice);
    }
    bool valid = false;
    repaired = CPStringUtils::validateFixAndCreateStdStringWithoutThrowing(
        std::string(reinterpret_cast<const char*>(data), length), U'?', valid);
    return true;
}
