/*
 * Creates COM objects from a fixed table that maps class ids to creator functions, and forwards
 * proxy security settings to the proxy itself. Creation checks the call and the thread's apartment
 * before it searches the table, then asks the new object for the wanted interface, so that the
 * caller ends up with a single reference.
 */
#include "platform/com/ComInstances.h"

#include "platform/com/Apartment.h"
#include "platform/com/AppVisibility.h"
#include "platform/com/FunctionDiscovery.h"
#include "platform/com/Wbem.h"
#include "platform/machine/FaultInjection.h"
#include "platform/spooler/Bidi.h"
#include "platform/xml/LibxmlDomDocument.h"
#include "platform/xml/MsXml.h"
#include "platform/xml/MsXmlSax.h"
#include "platform/xml/MxXmlWriter.h"
#include "platform/xml/SaxXmlReader.h"

#include <array>

namespace win {
namespace {

// The creator hands over one reference and reports failure by throwing; its result is used without
// a null check.
struct InprocClass {
    CLSID classId;
    IUnknown* (*create)();
};

// A new class needs only a row here. Class ids must be unique, because the search stops at the
// first match.
const std::array<InprocClass, 8> kClasses = {{
    {CLSID_WbemLocator, [] { return static_cast<IUnknown*>(createWbemLocator()); }},
    {CLSID_AppVisibility, [] { return static_cast<IUnknown*>(createAppVisibility()); }},
    {CLSID_DOMDocument60,
     [] { return static_cast<IUnknown*>(xml::LibxmlDomDocument::create()->asUnknown()); }},
    {CLSID_MXXMLWriter60, [] { return xml::MxXmlWriter::create(); }},
    {CLSID_SAXXMLReader60, [] { return xml::SaxXmlReader::create(); }},
    {CLSID_FunctionDiscovery, [] { return createFunctionDiscovery(); }},
    {CLSID_BidiSpl, [] { return spooler::createBidiSpl(); }},
    {CLSID_BidiRequest, [] { return spooler::createBidiRequest(); }},
}};

const InprocClass* findClass(REFCLSID classId) {
    for (const InprocClass& known : kClasses) {
        if (known.classId == classId) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::CoCreateInstance);
        injected != 0) {
        return static_cast<HRESULT>(injected);
    }
    if (!threadHasApartment()) {
        return CO_E_NOTINITIALIZED;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    const InprocClass* known = findClass(classId);
    // CLSCTX_ALL (0x17) contains the in-process bit and passes; CLSCTX_LOCAL_SERVER (0x4) alone is
    // answered as an unregistered class.
    if (known == nullptr || (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    IUnknown* created = nullptr;
    // Creators may throw, and this function is noexcept, so whatever they throw is answered as
    // E_OUTOFMEMORY.
    try {
        created = known->create();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The creator's reference goes; the caller keeps the one the query adds.
    const HRESULT result = created->QueryInterface(iid, object);
    // When the query failed, this drops the only reference and the object goes away; otherwise the
    // caller's reference keeps it alive.
    created->Release();
    return result;
}

HRESULT OleRun(IUnknown* object) noexcept {
    return object == nullptr ? E_INVALIDARG : S_OK;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authenticationService, DWORD authorisationService,
                          WCHAR* serverPrincipal, DWORD authenticationLevel,
                          DWORD impersonationLevel, void* identity, DWORD capabilities) noexcept {
    // The levels are unsigned, so only the upper bounds need checking: 6 for authentication and 4
    // for impersonation.
    if (proxy == nullptr || authenticationLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY ||
        impersonationLevel > RPC_C_IMP_LEVEL_DELEGATE) {
        return E_INVALIDARG;
    }
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::CoSetProxyBlanket);
        injected != 0) {
        return static_cast<HRESULT>(injected);
    }
    IClientSecurity* security = nullptr;
    // Whatever the reason for a failed query, the caller sees E_NOINTERFACE.
    if (FAILED(proxy->QueryInterface(IClientSecurity::kIid, reinterpret_cast<void**>(&security)))) {
        return E_NOINTERFACE;
    }
    const HRESULT result =
        security->SetBlanket(proxy, authenticationService, authorisationService, serverPrincipal,
                             authenticationLevel, impersonationLevel, identity, capabilities);
    // Gives back the reference from the query whether or not SetBlanket succeeded.
    security->Release();
    return result;
}

} // namespace win
