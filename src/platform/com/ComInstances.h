// Creating COM objects and setting the security of their proxies. The
// stand-in's classes are in-process servers kept in one table
// (ComInstances.cpp): the WMI locator (Wbem.h), the application-visibility
// service (AppVisibility.h) and the MSXML 6 DOM document (platform/xml/MsXml.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"

namespace win {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Authentication services, levels and impersonation levels of a blanket.
inline constexpr DWORD RPC_C_AUTHN_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_WINNT = 10;
inline constexpr DWORD RPC_C_AUTHZ_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
inline constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;
inline constexpr DWORD EOAC_NONE = 0;

// What a proxy offers to have its security set.
struct IClientSecurity : IUnknown {
    static constexpr IID kIid = {
        0x0000013D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT SetBlanket(IUnknown* proxy, DWORD authenticationService,
                               DWORD authorisationService, WCHAR* serverPrincipal,
                               DWORD authenticationLevel, DWORD impersonationLevel, void* identity,
                               DWORD capabilities) noexcept = 0;

protected:
    ~IClientSecurity() = default;
};

// *object is null unless S_OK. E_POINTER for a null object; CO_E_NOTINITIALIZED
// on a thread outside any apartment; CLASS_E_NOAGGREGATION with an outer
// object; REGDB_E_CLASSNOTREG for a class the stand-in does not have, or a
// context without CLSCTX_INPROC_SERVER; E_NOINTERFACE for an interface the
// object does not have.
KELVO_API HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid,
                                   void** object) noexcept;

// Puts an object into its running state. The stand-in's classes are all
// in-process servers that run from creation: S_OK for any object, E_INVALIDARG
// for null.
KELVO_API HRESULT OleRun(IUnknown* object) noexcept;

// Sets the proxy's security through its IClientSecurity: E_INVALIDARG for a
// null proxy, E_NOINTERFACE for an object that is no proxy, E_INVALIDARG for an
// authentication or impersonation level beyond Windows' range.
KELVO_API HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authenticationService,
                                    DWORD authorisationService, WCHAR* serverPrincipal,
                                    DWORD authenticationLevel, DWORD impersonationLevel,
                                    void* identity, DWORD capabilities) noexcept;

} // namespace win
