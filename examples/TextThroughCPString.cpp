// UTF-8 and UTF-16 text moving through CPString: a text built from UTF-8 bytes
// and one built from UTF-16 units, their sizes in bytes and code points, a
// substring cut by code points and one cut by bytes, the way back to UTF-16,
// and what happens to malformed input. The first line printed says what the
// example shows, the last one sums it up.
#include "errors/Utf8Exceptions.h"
#include "text/CPString.h"

#include <cstdio>
#include <string>

namespace {

void printBytes(const char* label, const CPString& text, bool showText = true) {
    std::printf("%-28s", label);
    const std::string bytes = text.utf8StdString();
    for (const char byte : bytes) {
        std::printf(" %02X", static_cast<unsigned char>(byte));
    }
    if (showText) {
        std::printf("   \"%s\"", text.utf8Bytes());
    }
    std::printf("\n");
}

void printUnits(const char* label, const std::u16string& units) {
    std::printf("%-28s", label);
    for (const char16_t unit : units) {
        std::printf(" %04X", static_cast<unsigned>(unit));
    }
    std::printf("\n");
}

void describe(const char* name, const CPString& text) {
    std::printf("\n%s\n", name);
    printBytes("  UTF-8 bytes:", text);
    std::printf("  %u bytes, %u code points\n", text.sizeOfUtf8RawBytes().value(),
                text.lengthInCodePoints().value());
    std::printf("%-28s", "  code points:");
    for (unsigned int i = 0; i < text.lengthInCodePoints().value(); ++i) {
        std::printf(" U+%04X", static_cast<unsigned>(text.atCodePoint(i)));
    }
    std::printf("\n");
    printUnits("  as UTF-16:", static_cast<std::u16string>(text));
}

} // namespace

int main() {
    std::printf("How text moves through CPString: UTF-8 bytes and UTF-16 units, sizes in bytes "
                "and code points, cuts by either, and malformed input refused.\n");
    const CPString fromUtf8("Gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC \xF0\x9F\x96\xA8");
    describe("Built from UTF-8 bytes", fromUtf8);

    const std::u16string units = u"Caf\u00E9 \U0001F5A8 \u20AC5";
    const CPString fromUtf16(units);
    describe("Built from UTF-16 units", fromUtf16);
    std::printf("  back to UTF-16 unchanged:   %s\n",
                static_cast<std::u16string>(fromUtf16) == units ? "yes" : "no");

    std::printf("\nCutting \"%s\"\n", fromUtf16.utf8Bytes());
    printBytes("  code points 3..4:", fromUtf16.substringByCodePoints(3u, 2u));
    printBytes("  raw bytes 3..4:", fromUtf16.substringByUtf8RawBytes(3u, 2u));
    printBytes("  last 3 code points:", fromUtf16.rightCodePoints(3u));

    std::printf("\nMalformed input\n");
    const CPString malformed(std::string("ab\xFF", 3));
    printBytes("  bytes kept as given:", malformed, false);
    try {
        malformed.lengthInCodePoints();
    } catch (const utf8::CPExceptionInvalidUtf8& e) {
        std::printf("  counting its code points fails at byte 0x%02X, which starts no UTF-8 "
                    "sequence\n    (%s, code %d)\n",
                    e.octet(), e.getExceptionType().c_str(), e.getExceptionTypeByNumericCode());
    }
    const char16_t loneSurrogate[] = {u'x', 0xD800, 0};
    printUnits("  UTF-16 units:", loneSurrogate);
    try {
        CPString rejected(loneSurrogate);
    } catch (const utf8::CPExceptionInvalidUtf16& e) {
        std::printf("  are refused at unit %04X, a lead surrogate with no trail: %s\n    (%s)\n",
                    static_cast<unsigned>(e.unit()), e.getExceptionMessage(),
                    e.getExceptionType().c_str());
    }
    std::printf("\nDone: two texts measured and cut, two malformed inputs refused.\n");
    return 0;
}
