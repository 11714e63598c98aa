/*
 * Joins the calling thread to COM and leaves again, with m_bComInitialized recording whether this
 * object has a CoUninitialize to pay. The constructor and TryInitializeCom share
 * initializeUnlessInApartment; they differ only in that the constructor turns a failure into an
 * exception while TryInitializeCom returns it.
 */
#include "system/com/SafeCoInitialize.h"

#include "errors/CPKpifParseException.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/kernel/LastError.h"

SafeCoInitialize::SafeCoInitialize(unsigned long concurrencyFlags, bool) {
    const win::HRESULT result = initializeUnlessInApartment(concurrencyFlags);
    if (win::FAILED(result)) {
        // The destructor does not run after a throw from here, and need not: the flag is still
        // false after a failure.
        throwInitializationFailure(result);
    }
}

SafeCoInitialize::~SafeCoInitialize() {
    UninitializeCom();
}

win::HRESULT SafeCoInitialize::TryInitializeCom(unsigned long concurrencyFlags, bool) {
    return initializeUnlessInApartment(concurrencyFlags);
}

void SafeCoInitialize::UninitializeCom() noexcept {
    if (m_bComInitialized) {
        m_bComInitialized = false;
        win::CoUninitialize();
    }
}

win::HRESULT
SafeCoInitialize::initializeUnlessInApartment(unsigned long concurrencyFlags) noexcept {
    win::APTTYPE type{};
    win::APTTYPEQUALIFIER qualifier{};
    // Success means that the thread has an apartment already. A second attempt by the same object
    // also ends here, so its flag stays set and still stands for a single CoUninitialize.
    if (win::SUCCEEDED(win::CoGetApartmentType(&type, &qualifier))) {
        return win::S_FALSE;
    }
    const win::HRESULT result =
        win::CoInitializeEx(nullptr, static_cast<win::DWORD>(concurrencyFlags));
    // This includes S_FALSE, which CoInitializeEx requires to be balanced just like S_OK.
    if (win::SUCCEEDED(result)) {
        m_bComInitialized = true;
        return result;
    }
    // A thread in the other kind of apartment can use COM all the same.
    return result == win::RPC_E_CHANGED_MODE ? win::S_FALSE : result;
}

void SafeCoInitialize::throwInitializationFailure(win::HRESULT result) {
    // The last error is read before any other work here can change it.
    const std::string lastError =
        DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
    if (result == win::E_OUTOFMEMORY) {
        kelvoThrow<CPExceptionOutOfMemory>(
            KELVO_THROW_SITE("CPExceptionOutOfMemory", "SafeCoInitialize::SafeCoInitialize"),
            "CoInitializeEx failed with E_OUTOFMEMORY. COM is probably unavailable. %s", lastError);
    }
    kelvoThrowCarrying<CPKpifParseException>(
        KELVO_THROW_SITE("CPKpifParseException", "SafeCoInitialize::SafeCoInitialize"),
        CPKpifParseException::COM_INITIALIZATION_FAILURE,
        "CoInitializeEx failed (hr=%ld/0x%lx)! COM is probably unavailable. %s", result, result,
        lastError);
}
