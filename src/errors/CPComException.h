// The exception of a failed COM call. It carries the call's HRESULT, answers
// it as its numeric code, and ends its message with the HRESULT in hex and the
// system's text for it: "<message> HRESULT = 0x80004005 (Unspecified error).".
#pragma once

#include "CorvaneExport.h"
#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <string>

class KELVO_API CPComException : public CPException {
public:
    CPComException(std::string message, win::DWORD lastError, DebugContextReference context,
                   win::HRESULT hresult);
    // Copying (and moving, which copies) takes the CPException part, then the HRESULT.
    CPComException(const CPComException& other);
    CPComException& operator=(const CPComException& other);
    ~CPComException() override;

    virtual void Dump(DumpArgs arguments) const;

    win::HRESULT GetHresult() const noexcept { return hresult_; }

    // "COM Error HRESULT = 0x<hex> (<system text>)."; the empty text for a null
    // exception.
    static CXString GetAdditionalExceptionDescription(const CPComException* exception);

protected:
    int getExceptionTypeByNumericCode() const override;

private:
    CXString GetExceptionTypeByNumericCode() const;

    win::HRESULT hresult_;
};
