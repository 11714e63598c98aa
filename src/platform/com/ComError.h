// The COM support's error object: what a failing COM call raises in code that
// uses the compiler's COM support. It carries the HRESULT and the error
// information the failing object gave (its source and description), and
// answers the system's text for the HRESULT.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>

namespace win {

class KELVO_API _com_error {
public:
    explicit _com_error(HRESULT result, std::u16string source = {},
                        std::u16string description = {});
    _com_error(const _com_error&) = default;
    _com_error& operator=(const _com_error&) = default;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return result_; }
    // The system's message for the HRESULT without its closing line break;
    // "IDispatch error #n" for the dispatch range above 0x80040200 and
    // "Unknown error 0x..." for any other HRESULT the system has no text for.
    // Reading it leaves the thread's last-error value as it was.
    std::u16string ErrorMessage() const;
    // The error information's texts; empty when the object gave none.
    const std::u16string& Source() const noexcept { return source_; }
    const std::u16string& Description() const noexcept { return description_; }

private:
    HRESULT result_;
    std::u16string source_;
    std::u16string description_;
};

} // namespace win
