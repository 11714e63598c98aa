// The WMI service of the stand-in for the namespace ROOT\CIMV2, over the
// emulated machine: the locator (a COM class, CLSID_WbemLocator), the
// connection to the namespace, WQL queries of the form
// "SELECT * FROM <class>" or "SELECT <property>, ... FROM <class>", the
// forward enumeration of their result and the property values of each object.
//
// Classes: Win32_OperatingSystem (Caption, Version, BuildNumber, CSName,
// OSArchitecture; from the machine's Windows record, machine/WindowsVersion.h)
// and Win32_ComputerSystemProduct (UUID, IdentifyingNumber: from the host's
// DMI data where it can be read, else from the machine's registry), one object
// each. Every property is a string.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace win {

using CIMTYPE = LONG;
inline constexpr CIMTYPE CIM_STRING = 8;

inline constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
inline constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
inline constexpr LONG WBEM_INFINITE = -1;
inline constexpr LONG WBEM_FLAVOR_ORIGIN_LOCAL = 0;

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
inline constexpr HRESULT WBEM_S_FALSE = 1;
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001u);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008u);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018u);
inline constexpr HRESULT WBEM_E_LOCAL_CREDENTIALS = static_cast<HRESULT>(0x80041064u);

inline constexpr CLSID CLSID_WbemLocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

struct IWbemContext; // no context is ever needed: callers pass null

// One object of a query's result.
struct IWbemClassObject : IUnknown {
    static constexpr IID kIid = {
        0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
    // The property's value as a new VT_BSTR variant (the caller clears it), or
    // VT_NULL when the object has no value for it; its CIM type and flavour
    // when asked. The name ignores case. WBEM_E_NOT_FOUND for a property the
    // object does not have, WBEM_E_INVALID_PARAMETER for a null name or flags
    // other than 0.
    virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type,
                        LONG* flavor) noexcept = 0;

protected:
    ~IWbemClassObject() = default;
};

// A query's result, read forward once.
struct IEnumWbemClassObject : IUnknown {
    static constexpr IID kIid = {
        0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    // Up to count objects (each a reference for the caller), their number in
    // *returned; WBEM_S_NO_ERROR when count were given, WBEM_S_FALSE when
    // fewer (none at the end). The result is complete when the query returns,
    // so no call waits. WBEM_E_INVALID_PARAMETER for null arguments or a
    // timeout below WBEM_INFINITE.
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                         ULONG* returned) noexcept = 0;

protected:
    ~IEnumWbemClassObject() = default;
};

// A connection to a namespace.
struct IWbemServices : IUnknown {
    static constexpr IID kIid = {
        0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
    // WBEM_E_INVALID_QUERY_TYPE for a language other than "WQL",
    // WBEM_E_INVALID_QUERY for text outside the forms above or a property the
    // class does not have, WBEM_E_INVALID_CLASS for a class the namespace does
    // not have, WBEM_E_INVALID_PARAMETER for null arguments.
    virtual HRESULT ExecQuery(BSTR language, BSTR query, LONG flags, IWbemContext* context,
                              IEnumWbemClassObject** result) noexcept = 0;

protected:
    ~IWbemServices() = default;
};

struct IWbemLocator : IUnknown {
    static constexpr IID kIid = {
        0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
    // The namespace "ROOT\CIMV2" (ignoring case, "/" for "\", optionally after
    // "\\.\"); WBEM_E_INVALID_NAMESPACE for any other, WBEM_E_LOCAL_CREDENTIALS
    // when a user or password is given, WBEM_E_INVALID_PARAMETER for null
    // arguments. The locale, authority, flags and context are not used.
    virtual HRESULT ConnectServer(BSTR networkResource, BSTR user, BSTR password, BSTR locale,
                                  LONG securityFlags, BSTR authority, IWbemContext* context,
                                  IWbemServices** services) noexcept = 0;

protected:
    ~IWbemLocator() = default;
};

inline constexpr IID IID_IWbemLocator = IWbemLocator::kIid;
inline constexpr IID IID_IWbemServices = IWbemServices::kIid;
inline constexpr IID IID_IEnumWbemClassObject = IEnumWbemClassObject::kIid;
inline constexpr IID IID_IWbemClassObject = IWbemClassObject::kIid;

// For the class table of CoCreateInstance: a new locator with one reference.
IWbemLocator* createWbemLocator();

} // namespace win
