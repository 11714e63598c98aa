// CWSDFunctionDiscovery: the network address of a device behind a WSD port,
// which the port's configuration does not hold. Function Discovery's Plug and
// Play function instance of the device (found by the identifier the port
// monitor answers as "DeviceID") has it among its properties: its IP address
// when it has one, otherwise the host of its WS-Discovery transport
// addresses.
//
// The object is also the query's notification sink, whose references
// Function Discovery may take and give back from its own threads, hence the
// atomic count; results come only from the query's synchronous answer. A
// lookup runs on the caller's thread, joins it to a single-threaded apartment
// only when it has none, and leaves it again at the lookup's end, on that
// thread, whoever holds the last reference. Nothing here raises: every
// failure is a lookup that found nothing, with the address untouched.
#pragma once

#include "CorvaneExport.h"
#include "printing/CFunctionDiscoveryNotificationWrapper.h"
#include "system/com/SafeCoInitialize.h"
#include "text/CXString.h"

#include <atomic>

class KELVO_API CWSDFunctionDiscovery : public CFunctionDiscoveryNotificationWrapper {
public:
    // The WSD lookup: the address of the device with that identifier, set
    // only when found.
    static bool LookUpNetworkAddress(const CXString& deviceIdentifier, CXString& address);

    // The host of a transport address URL ("http://10.0.0.5:5357/x" gives
    // "10.0.0.5", "http://[fe80::1%254]:80/" gives "fe80::1"); empty when the
    // text has no "//" (or "\\") followed by a host and a "/" (or "\").
    static CXString ExtractHostFromWsdAddress(const CXString& transportAddress);

    // With the Function Discovery object of the lookup: true with the
    // address of the device whose instance identifier is the identifier in
    // upper case; false, and the address untouched, when none is found.
    bool FindWsdPrinterNetworkAddress(CXString deviceIdentifier, CXString& address);

    // IUnknown, for IUnknown and IFunctionDiscoveryNotification.
    win::HRESULT QueryInterface(win::REFIID iid, void** object) noexcept override;
    win::ULONG AddRef() noexcept override;
    // At 0 the object ends (as EndLookup) and is freed.
    win::ULONG Release() noexcept override;

    // The notifications of an asynchronous query, which are not used.
    win::HRESULT OnUpdate(win::QueryUpdateAction action, win::FDQUERYCONTEXT context,
                          win::IFunctionInstance* instance) noexcept override;
    win::HRESULT OnError(win::HRESULT error, win::FDQUERYCONTEXT context,
                         const win::WCHAR* provider) noexcept override;
    win::HRESULT OnEvent(win::DWORD eventId, win::FDQUERYCONTEXT context,
                         const win::WCHAR* provider) noexcept override;

private:
    // A count of 1, COM untouched, no Function Discovery object yet.
    CWSDFunctionDiscovery() noexcept = default;
    ~CWSDFunctionDiscovery() override;

    // COM initialised when the thread has no apartment, then the Function
    // Discovery object made; false when it cannot be.
    bool BeginLookup() noexcept;
    // Releases the Function Discovery object, then undoes the COM
    // initialisation of BeginLookup; once only.
    void EndLookup() noexcept;

    SafeCoInitialize m_comGuard;
    std::atomic<win::ULONG> m_references{1};
    win::IFunctionDiscovery* m_discovery = nullptr;
};
