// How the MSXML wrappers call MSXML: a failing HRESULT becomes the _com_error
// that carries the failing interface's error information, and a slot that
// needs the wrapped pointer raises E_POINTER when the wrapper is empty.
#pragma once

#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

namespace MicrosoftDomCalls {

template <class Interface>
void check(win::HRESULT result, Interface* object) {
    if (win::FAILED(result)) {
        win::_com_issue_errorex(result, object, Interface::kIid);
    }
}

template <class Interface>
Interface* require(const win::ComPtr<Interface>& pointer) {
    if (!pointer) {
        throw win::_com_error(win::E_POINTER);
    }
    return pointer.get();
}

// QueryInterface for the wrappers: E_NOINTERFACE gives an empty pointer,
// any other failure is raised.
template <class Wanted, class Interface>
win::ComPtr<Wanted> query(Interface* object) {
    win::ComPtr<Wanted> wanted;
    const win::HRESULT result = object->QueryInterface(Wanted::kIid, wanted.putVoid());
    if (result != win::E_NOINTERFACE) {
        check(result, object);
    }
    return wanted;
}

} // namespace MicrosoftDomCalls
