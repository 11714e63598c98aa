/*
 * Raises or builds CPKpifParseException objects and reads back what they carry: the code, its
 * name, the message, the last error and the throw site. Codes are cast from plain integers, so
 * values outside the enumeration are exercised as well as the named ones. Most checks construct
 * the exception directly, while the last one goes through kelvoThrowCarrying, which formats the
 * message and picks up the thread's last error by itself.
 */
#include "errors/CPKpifParseException.h"
#include "errors/ReportedThrow.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

using Code = CPKpifParseException::ExceptionCode;

// Both category flags are set here so that the tests can check that the combination comes back
// unchanged.
DebugContextReference parserSite() {
    return DebugContextReference("src/xml/Parser.cpp", 77, "MicrosoftXmlParser::parse",
                                 KC_UTILDLL | KC_XMLPARSE);
}

// Copies the name out by its length into a std::u16string, which compares by content with the
// expected literals and outlives the local CXString.
std::u16string codeString(int code) {
    const CPKpifParseException e("m", 0, parserSite(), static_cast<Code>(code));
    const CXString name = e.GetCodeString();
    return std::u16string(static_cast<const char16_t*>(name),
                          static_cast<std::size_t>(name.GetLength()));
}

TEST(CPKpifParseException, CodeStringNamesEveryCodeAndFallsBackOutsideTheRange) {
    // The position in this table is the numeric code, so inserting or reordering an enumerator
    // breaks the loop below from that position on.
    const std::array<const char16_t*, 27> names = {
        u"ILLEGAL_KPIFPARSE_EXCEPTION_CODE",
        u"XMLEXCEPTION_RAISED_DURING_PARSE",
        u"ERROR_REPORTED_DURING_PARSE",
        u"XMLEXCEPTION_RAISED_DURING_XML_GENERATION",
        u"HANDLEOUTPUT_METHOD_FAILED_IN_WRITECHARS",
        u"DOMEXCEPTION_DURING_NODE_CONVERSION",
        u"DOMEXCEPTION_DURING_NODE_CREATION",
        u"NO_CATEGORY_FOR_KPIF_ATTRIBUTE",
        u"NO_XML_SOURCE_BUFFER_SPECIFIED",
        u"NO_XML_OUTPUT_RECEIVER_SPECIFIED",
        u"REQUIRED_DTD_NOT_SPECIFIED",
        u"TYPE_OF_XML_DATA_NOT_SPECIFIED",
        u"READFILE_FAILED",
        u"FAILED_ALLOCATION_OF_XML_FILE_BUFFER",
        u"FAILED_GETFILESIZE_DURING_READ",
        u"FAILED_CREATFILE_DURING_READ",
        u"FILE_TO_READ_NOT_SPECIFIED",
        u"FAILED_CREATFILE_DURING_WRITE",
        u"FILE_TO_WRITE_NOT_SPECIFIED",
        u"WRITEFILE_FAILED",
        u"ATTEMPT_TO_INIT_KPXML_AFTER_TERMINATION",
        u"MULTIPLE_TERMINATION_OF_KPXML",
        u"XMLEXCEPTION_DURING_KPXML_INITIALIZATION",
        u"NULL_DOMDOC_OBJECT_RETURNED",
        u"COM_INITIALIZATION_FAILURE",
        u"PARSE_RESULTED_IN_EMPTY_DOM_DOCUMENT",
        u"NO_CATEGORY_FOR_KCAP_ATTRIBUTE",
    };
    for (int code = 0; code < 27; ++code) {
        EXPECT_EQ(codeString(code), names[static_cast<std::size_t>(code)]) << "code " << code;
    }
    // These two pin the numbers through the enumerator names; the loop alone works with bare
    // integers.
    EXPECT_EQ(CPKpifParseException::NO_CATEGORY_FOR_KCAP_ATTRIBUTE, 26);
    EXPECT_EQ(CPKpifParseException::FAILED_CREATFILE_DURING_WRITE, 17);
    // 27 is the first value past the table and -1 the last one before it; the other two lie far
    // outside on either side.
    for (int code : {27, -1, 1000, INT32_MIN}) {
        EXPECT_EQ(codeString(code), u"<Unknown code!!!>") << "code " << code;
    }
}

TEST(CPKpifParseException, AnswersItsCodeAndCopiesItsMessageAndSite) {
    auto message = std::make_unique<std::string>("Parse failed at line 3");
    const CPKpifParseException e(*message, 87, parserSite(),
                                 CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE);
    // The source string is destroyed before the message is read, so the exception must hold its
    // own text.
    message.reset();
    const CPException& asBase = e;
    // Asked through the base class, the code comes back as a plain int:
    // XMLEXCEPTION_RAISED_DURING_PARSE stands second in the table, hence 1.
    EXPECT_EQ(asBase.getExceptionTypeByNumericCode(), 1);
    EXPECT_EQ(e.GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE);
    EXPECT_STREQ(e.getExceptionMessage(), "Parse failed at line 3");
    EXPECT_EQ(e.getLastErrorValue(), 87u);
    EXPECT_STREQ(e.getExceptionLocationFunctionName(), "MicrosoftXmlParser::parse");
    EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_XMLPARSE);
    EXPECT_EQ(e.getExceptionType(), "CPKpifParseException");

    // A code outside the enumeration is kept as given, not replaced by a fallback; only its name
    // falls back.
    const CPKpifParseException outOfRange("m", 0, parserSite(), static_cast<Code>(-1));
    EXPECT_EQ(static_cast<const CPException&>(outOfRange).getExceptionTypeByNumericCode(), -1);

    CPKpifParseException copy(e);
    EXPECT_EQ(copy.GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE);
    // Assignment replaces the code and the message together, which is why the checks after the
    // move expect -1 and "m".
    copy = outOfRange;
    EXPECT_EQ(copy.GetCode(), static_cast<Code>(-1));
    const CPKpifParseException moved(std::move(copy));
    EXPECT_EQ(moved.GetCode(), static_cast<Code>(-1));
    EXPECT_STREQ(copy.getExceptionMessage(), "m") << "moving copies";
}

TEST(CPKpifParseException, IsRaisedByTheReportedThrowWithItsCode) {
    // Set before the throw: the value must end up in the exception and still be the thread's last
    // error in the handler.
    win::SetLastError(4);
    try {
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE_IN("CPKpifParseException", "SafeCoInitialize::init", KC_XMLPARSE),
            CPKpifParseException::COM_INITIALIZATION_FAILURE, "CoInitializeEx failed: 0x%x",
            0x80010106u);
        FAIL() << "no exception";
    } catch (const CPKpifParseException& e) {
        EXPECT_EQ(e.GetCode(), CPKpifParseException::COM_INITIALIZATION_FAILURE);
        EXPECT_STREQ(e.getExceptionMessage(), "CoInitializeEx failed: 0x80010106");
        EXPECT_EQ(e.getLastErrorValue(), 4u);
        // The site names only KC_XMLPARSE; the reported throw adds KC_UTILDLL and KC_ERR.
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_XMLPARSE | KC_ERR);
        EXPECT_EQ(win::GetLastError(), 4u);
    }
}

} // namespace
