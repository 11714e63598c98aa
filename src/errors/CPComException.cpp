/*
 * Builds the complete message during construction: the base stores the caller's text, which is
 * then read back, extended with the HRESULT and its system text, and stored again. Later calls
 * read the kept HRESULT, and copying carries it beside the base part.
 */
#include "errors/CPComException.h"

#include "errors/DebugContextCopy.h"
#include "platform/com/ComError.h"
#include "text/format/SafeFormatWorker.h"

#include <string>

CPComException::CPComException(std::string message, win::DWORD lastError,
                               DebugContextReference context, win::HRESULT hresult)
    : CPException(message.c_str(), lastError, DebugContextCopy(context)), hresult_(hresult) {
    InternalKelvoCP::FormatBuffer buffer;
    // The COM support's text for the HRESULT, as the platform gives it.
    const std::u16string systemText = win::_com_error(hresult_).ErrorMessage();
    // The message pointer refers to the string that setExceptionMessage replaces, so formatting
    // goes into a separate buffer first. The cast prints the code as unsigned: -2147467259 appears
    // as 0x80004005.
    InternalKelvoCP::SafeFormatWorker(buffer, "%s HRESULT = 0x%x (%S).", getExceptionMessage(),
                                      static_cast<win::DWORD>(hresult_), systemText.c_str());
    setExceptionMessage(std::string(buffer.getText()));
}

CPComException::CPComException(const CPComException& other)
    : CPException(other), hresult_(other.hresult_) {}

CPComException& CPComException::operator=(const CPComException& other) {
    CPException::operator=(other);
    hresult_ = other.hresult_;
    return *this;
}

CPComException::~CPComException() = default;

void CPComException::Dump(DumpArgs) const {}

// The HRESULT is returned as a signed value, so failure codes come out negative.
int CPComException::getExceptionTypeByNumericCode() const {
    return hresult_;
}

CXString CPComException::GetExceptionTypeByNumericCode() const {
    return CXString(u"071:000");
}

CXString CPComException::GetAdditionalExceptionDescription(const CPComException* exception) {
    CXString description;
    if (exception != nullptr) {
        const std::u16string systemText = win::_com_error(exception->hresult_).ErrorMessage();
        description.Format(u"COM Error HRESULT = 0x%x (%s).",
                           static_cast<win::DWORD>(exception->hresult_), systemText.c_str());
    }
    return description;
}
