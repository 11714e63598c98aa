// SafeCoInitialize: COM initialisation of the calling thread for the lifetime
// of an object. The object initialises COM only on a thread that belongs to
// no apartment yet, and then owes exactly one CoUninitialize, paid by
// UninitializeCom or the destructor; a thread already in an apartment (of
// either kind) is left alone. An object must be destroyed on the thread that
// created it, since COM initialisation is per thread.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"

class KELVO_API SafeCoInitialize {
public:
    // Initialises nothing; TryInitializeCom does it later.
    SafeCoInitialize() noexcept = default;
    // Initialises at once with the CoInitializeEx concurrency flags. Throws
    // CPExceptionOutOfMemory when CoInitializeEx fails with E_OUTOFMEMORY and
    // CPKpifParseException (COM_INITIALIZATION_FAILURE) for any other failure.
    // The bool is accepted and not used.
    SafeCoInitialize(unsigned long concurrencyFlags, bool);
    virtual ~SafeCoInitialize();
    SafeCoInitialize(const SafeCoInitialize&) = delete;
    SafeCoInitialize& operator=(const SafeCoInitialize&) = delete;

    // S_OK or S_FALSE when this call initialised COM (the object then owes
    // the uninitialisation); S_FALSE as well when the thread already had an
    // apartment, of either kind; any other failure code of CoInitializeEx as
    // it came. Never throws. The bool is accepted and not used.
    win::HRESULT TryInitializeCom(unsigned long concurrencyFlags, bool);
    // Calls CoUninitialize when this object initialised COM, then owes nothing.
    void UninitializeCom() noexcept;

    virtual void Dump(DumpArgs) {}

private:
    // The result of one attempt; failures other than a changed mode are
    // returned for the caller to report.
    win::HRESULT initializeUnlessInApartment(unsigned long concurrencyFlags) noexcept;
    [[noreturn]] static void throwInitializationFailure(win::HRESULT result);

    bool m_bComInitialized = false;
};
