// The exception of the library's XML layer: the parser and XML output, the
// scoped COM initialisation and the translation of COM errors raise it with a
// code that says what went wrong. Unlike the numbered classes it carries its
// code as data, and getExceptionTypeByNumericCode answers that code.
#pragma once

#include "CorvaneExport.h"
#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "text/CXString.h"

#include <cstdint>
#include <string>

class KELVO_API CPKpifParseException : public CPException {
public:
    // Each enumerator is named by the text GetCodeString gives for it.
    // CREATFILE (15, 17) is the codes' own spelling.
    enum ExceptionCode : std::int32_t {
        ILLEGAL_KPIFPARSE_EXCEPTION_CODE = 0,
        XMLEXCEPTION_RAISED_DURING_PARSE = 1,
        ERROR_REPORTED_DURING_PARSE = 2,
        XMLEXCEPTION_RAISED_DURING_XML_GENERATION = 3,
        HANDLEOUTPUT_METHOD_FAILED_IN_WRITECHARS = 4,
        DOMEXCEPTION_DURING_NODE_CONVERSION = 5,
        DOMEXCEPTION_DURING_NODE_CREATION = 6,
        NO_CATEGORY_FOR_KPIF_ATTRIBUTE = 7,
        NO_XML_SOURCE_BUFFER_SPECIFIED = 8,
        NO_XML_OUTPUT_RECEIVER_SPECIFIED = 9,
        REQUIRED_DTD_NOT_SPECIFIED = 10,
        TYPE_OF_XML_DATA_NOT_SPECIFIED = 11,
        READFILE_FAILED = 12,
        FAILED_ALLOCATION_OF_XML_FILE_BUFFER = 13,
        FAILED_GETFILESIZE_DURING_READ = 14,
        FAILED_CREATFILE_DURING_READ = 15,
        FILE_TO_READ_NOT_SPECIFIED = 16,
        FAILED_CREATFILE_DURING_WRITE = 17,
        FILE_TO_WRITE_NOT_SPECIFIED = 18,
        WRITEFILE_FAILED = 19,
        ATTEMPT_TO_INIT_KPXML_AFTER_TERMINATION = 20,
        MULTIPLE_TERMINATION_OF_KPXML = 21,
        XMLEXCEPTION_DURING_KPXML_INITIALIZATION = 22,
        NULL_DOMDOC_OBJECT_RETURNED = 23,
        COM_INITIALIZATION_FAILURE = 24,
        PARSE_RESULTED_IN_EMPTY_DOM_DOCUMENT = 25,
        NO_CATEGORY_FOR_KCAP_ATTRIBUTE = 26,
    };

    // The message's text is copied; a code outside 0 to 26 is kept as given.
    CPKpifParseException(std::string message, win::DWORD lastError, DebugContextReference context,
                         ExceptionCode code);
    // Copying (and moving, which copies) takes the CPException part, then the code.
    CPKpifParseException(const CPKpifParseException& other);
    CPKpifParseException& operator=(const CPKpifParseException& other);
    ~CPKpifParseException() override;

    ExceptionCode GetCode() const noexcept { return code_; }
    // The code's name ("READFILE_FAILED"), or "<Unknown code!!!>" for a code
    // outside 0 to 26.
    CXString GetCodeString() const;

protected:
    int getExceptionTypeByNumericCode() const override;

private:
    void commonConstruction() {}

    ExceptionCode code_;
};
