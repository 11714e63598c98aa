/*
 * Gives the XML layer's exception its behaviour: the constructor hands the message, the last-error
 * value and an owning copy of the source location to CPException and keeps only the code itself.
 * GetCodeString later uses that code as an index into a table of names.
 */
#include "errors/CPKpifParseException.h"

#include "errors/DebugContextCopy.h"

#include <array>

namespace {

// The position is the enumerator's value, so the order must follow ExceptionCode: READFILE_FAILED
// is 12 and stands at index 12. Raising the size without adding a name would leave a null pointer
// that passes the range check in GetCodeString.
constexpr std::array<const char16_t*, 27> kCodeNames = {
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

} // namespace

CPKpifParseException::CPKpifParseException(std::string message, win::DWORD lastError,
                                           DebugContextReference context, ExceptionCode code)
    : CPException(message.c_str(), lastError, DebugContextCopy(context)), code_(code) {
    commonConstruction();
}

CPKpifParseException::CPKpifParseException(const CPKpifParseException& other)
    : CPException(other), code_(other.code_) {}

CPKpifParseException& CPKpifParseException::operator=(const CPKpifParseException& other) {
    CPException::operator=(other);
    code_ = other.code_;
    return *this;
}

CPKpifParseException::~CPKpifParseException() = default;

int CPKpifParseException::getExceptionTypeByNumericCode() const {
    return code_;
}

CXString CPKpifParseException::GetCodeString() const {
    // The enum's underlying type is signed, so -1 stays negative here and 27 equals the table's
    // size; both get the unknown text instead of reading outside the table.
    const auto index = static_cast<std::int64_t>(code_);
    if (index < 0 || index >= static_cast<std::int64_t>(kCodeNames.size())) {
        return CXString(u"<Unknown code!!!>");
    }
    return CXString(kCodeNames[static_cast<std::size_t>(index)]);
}
