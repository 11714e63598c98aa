// Function Discovery as the stand-in offers it (CLSID_FunctionDiscovery in
// the class table of ComInstances.cpp): a collection query over one category,
// narrowed by property constraints, answers the function instances that
// match, each with a read-only property store. The only provider is Plug and
// Play ("Provider\Microsoft.Base.PnP"), whose instances are the machine's
// network devices kept in its registry (a harness adds them through
// platform/machine/WsdDeviceControl.h); a query of any other category finds
// nothing.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/PropertyStore.h"
#include "platform/com/Unknown.h"

#include <cstdint>

namespace win {

using FDQUERYCONTEXT = std::uint64_t;

enum QueryUpdateAction {
    QUA_ADD = 0,
    QUA_REMOVE = 1,
    QUA_CHANGE = 2,
};

enum PropertyConstraint {
    QC_EQUALS = 0,
    QC_NOTEQUAL = 1,
    QC_LESSTHAN = 2,
    QC_LESSTHANOREQUAL = 3,
    QC_GREATERTHAN = 4,
    QC_GREATERTHANOREQUAL = 5,
    QC_STARTSWITH = 6,
    QC_EXISTS = 7,
    QC_DOESNOTEXIST = 8,
    QC_CONTAINS = 9,
};

inline constexpr const WCHAR* FCTN_CATEGORY_PNP = u"Provider\\Microsoft.Base.PnP";

inline constexpr CLSID CLSID_FunctionDiscovery = {
    0xC72BE2EC, 0x8E90, 0x452C, {0xB2, 0x9A, 0xAB, 0x8F, 0xF1, 0xC0, 0x71, 0xFC}};

// The identifier of the device behind a Plug and Play function instance, in
// upper case: for a WSD device the "urn:uuid:..." its port monitor answers as
// "DeviceID".
inline constexpr PROPERTYKEY PKEY_PnpDeviceIdentifier = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 24};
// A network device's IP addresses and its WS-Discovery transport addresses
// (URLs), each a text or a list of texts.
inline constexpr PROPERTYKEY PKEY_PNPX_IpAddress = {
    {0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}}, 0x3009};
inline constexpr PROPERTYKEY PKEY_PNPX_XAddrs = {
    {0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}}, 0x1003};

// The sink a query reports to while it runs asynchronously.
struct IFunctionDiscoveryNotification : IUnknown {
    static constexpr IID kIid = {
        0x5F6C1BA8, 0x5330, 0x422E, {0xA3, 0x68, 0x57, 0x2B, 0x24, 0x4D, 0x3F, 0x87}};
    virtual HRESULT OnUpdate(QueryUpdateAction action, FDQUERYCONTEXT context,
                             struct IFunctionInstance* instance) noexcept = 0;
    virtual HRESULT OnError(HRESULT error, FDQUERYCONTEXT context,
                            const WCHAR* provider) noexcept = 0;
    virtual HRESULT OnEvent(DWORD eventId, FDQUERYCONTEXT context,
                            const WCHAR* provider) noexcept = 0;

protected:
    ~IFunctionDiscoveryNotification() = default;
};

struct IFunctionInstance : IUnknown {
    static constexpr IID kIid = {
        0x33591C10, 0x0BED, 0x4F02, {0xB0, 0xAB, 0x15, 0x30, 0xD5, 0x53, 0x3E, 0xE9}};
    // Only STGM_READ (E_ACCESSDENIED otherwise); E_POINTER for a null store.
    virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) noexcept = 0;

protected:
    ~IFunctionInstance() = default;
};

struct IFunctionInstanceCollection : IUnknown {
    static constexpr IID kIid = {
        0xF0A3D895, 0x855C, 0x42A2, {0x94, 0x8D, 0x2F, 0x97, 0xD4, 0x50, 0xEC, 0xB1}};
    virtual HRESULT GetCount(DWORD* count) noexcept = 0;
    // E_INVALIDARG for an index at or beyond the count; E_POINTER for null.
    virtual HRESULT Item(DWORD index, IFunctionInstance** instance) noexcept = 0;

protected:
    ~IFunctionInstanceCollection() = default;
};

struct IFunctionInstanceCollectionQuery : IUnknown {
    static constexpr IID kIid = {
        0x57CC6FD2, 0xC09A, 0x4289, {0xBB, 0x72, 0x25, 0xF0, 0x41, 0x42, 0x05, 0x8E}};
    // Only equality with a VT_LPWSTR text (compared exactly, case counting)
    // is known: another constraint is E_NOTIMPL, another value type
    // E_INVALIDARG. An instance matches when it has the property with that
    // text; every constraint must match.
    virtual HRESULT AddPropertyConstraint(REFPROPERTYKEY key, const PROPVARIANT* value,
                                          PropertyConstraint constraint) noexcept = 0;
    // S_OK with the collection of the matching instances (possibly empty).
    // An armed failure of FunctionInstanceCollectionQueryExecute is answered
    // as the HRESULT with a null collection. Armed with E_PENDING the query
    // goes on asynchronously: a thread of its own reports the matching
    // instances to the sink (OnUpdate, QUA_ADD), holding a reference to the
    // sink until it is done.
    virtual HRESULT Execute(IFunctionInstanceCollection** collection) noexcept = 0;

protected:
    ~IFunctionInstanceCollectionQuery() = default;
};

struct IFunctionDiscovery : IUnknown {
    static constexpr IID kIid = {
        0x4DF99B70, 0xE148, 0x4432, {0xB0, 0x04, 0x4C, 0x9E, 0xEB, 0x53, 0x5A, 0x5E}};
    // A query of the category; the query holds the sink (when given) as its
    // QueryInterface answers IFunctionDiscoveryNotification until the query
    // is released. E_INVALIDARG for a null category or a sink without that
    // interface, E_POINTER for a null query.
    virtual HRESULT
    CreateInstanceCollectionQuery(const WCHAR* category, const WCHAR* subcategory,
                                  BOOL includeAllSubCategories,
                                  IFunctionDiscoveryNotification* sink, FDQUERYCONTEXT* context,
                                  IFunctionInstanceCollectionQuery** query) noexcept = 0;

protected:
    ~IFunctionDiscovery() = default;
};

inline constexpr IID IID_IFunctionDiscovery = IFunctionDiscovery::kIid;
inline constexpr IID IID_IFunctionDiscoveryNotification = IFunctionDiscoveryNotification::kIid;

// For the class table: a new Function Discovery object with one reference.
IUnknown* createFunctionDiscovery();

} // namespace win
