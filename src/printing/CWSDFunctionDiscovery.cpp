#include "printing/CWSDFunctionDiscovery.h"

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "printing/IPAddressUtility.h"

namespace {

using win::HRESULT;

// Releases what a query handed out, those that were obtained, last first.
struct QueryObjects {
    win::IFunctionInstanceCollectionQuery* query = nullptr;
    win::IFunctionInstanceCollection* collection = nullptr;
    win::IFunctionInstance* instance = nullptr;
    win::IPropertyStore* store = nullptr;

    QueryObjects() = default;
    QueryObjects(const QueryObjects&) = delete;
    QueryObjects& operator=(const QueryObjects&) = delete;
    ~QueryObjects() {
        releaseIfHeld(store);
        releaseIfHeld(instance);
        releaseIfHeld(collection);
        releaseIfHeld(query);
    }

private:
    template <class Interface>
    static void releaseIfHeld(Interface* object) noexcept {
        if (object != nullptr) {
            object->Release();
        }
    }
};

// The two properties that may carry the address, cleared when they go.
struct AddressSlots {
    win::PROPVARIANT ipAddress{};
    win::PROPVARIANT transportAddresses{};
    bool taken = false;

    AddressSlots() = default;
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;
    ~AddressSlots() {
        win::PropVariantClear(&ipAddress);
        win::PropVariantClear(&transportAddresses);
    }

    win::PROPVARIANT* slotFor(const win::PROPERTYKEY& key) noexcept {
        if (key == win::PKEY_PNPX_IpAddress) {
            return &ipAddress;
        }
        if (key == win::PKEY_PNPX_XAddrs) {
            return &transportAddresses;
        }
        return nullptr;
    }
};

// The text of a slot: a VT_LPWSTR value, or the first element of a
// VT_VECTOR | VT_LPWSTR one; null when it holds none.
const win::WCHAR* slotText(const win::PROPVARIANT& value) noexcept {
    if (value.vt == win::VT_LPWSTR) {
        return value.pwszVal;
    }
    if (value.vt == (win::VT_VECTOR | win::VT_LPWSTR) && value.calpwstr.cElems > 0 &&
        value.calpwstr.pElems != nullptr) {
        return value.calpwstr.pElems[0];
    }
    return nullptr;
}

// Reads the address properties of the store into the slots. The walk ends
// at the first property whose key or value is not answered with S_OK; a
// value answered with another success code is still taken.
void readAddressProperties(win::IPropertyStore& store, AddressSlots& slots) {
    win::DWORD count = 0;
    if (store.GetCount(&count) != win::S_OK) {
        return;
    }
    for (win::DWORD index = 0; index < count; ++index) {
        win::PROPERTYKEY key{};
        if (store.GetAt(index, &key) != win::S_OK) {
            return;
        }
        win::PROPVARIANT* slot = slots.slotFor(key);
        if (slot == nullptr) {
            continue;
        }
        win::PROPVARIANT value{};
        const HRESULT answer = store.GetValue(key, &value);
        if (win::SUCCEEDED(answer)) {
            win::PropVariantClear(slot);
            *slot = value;
            slots.taken = true;
        }
        if (answer != win::S_OK) {
            return;
        }
    }
}

int colonCount(const CXString& text) {
    int count = 0;
    for (int at = text.Find(u':'); at >= 0; at = text.Find(u':', at + 1)) {
        ++count;
    }
    return count;
}

// The first of the two separators at or after start; -1 when neither is.
int findEither(const CXString& text, const win::WCHAR* first, const win::WCHAR* second, int start) {
    const int at = text.Find(first, start);
    return at >= 0 ? at : text.Find(second, start);
}

// A bracketed IPv6 host without the port after its bracket: unbracketed,
// "[2001:db8::5]:80" would read as the address 2001:db8::5:80. A zone cut
// takes the port away with it, but an address without a zone has none.
CXString withoutBracketedPort(const CXString& host) {
    const int close = host.Find(u']');
    if (host.GetLength() == 0 || static_cast<const win::WCHAR*>(host)[0] != u'[' || close < 0) {
        return host;
    }
    return host.Left(close + 1);
}

} // namespace

bool CWSDFunctionDiscovery::LookUpNetworkAddress(const CXString& deviceIdentifier,
                                                 CXString& address) {
    CWSDFunctionDiscovery* lookup = new CWSDFunctionDiscovery();
    const bool found =
        lookup->BeginLookup() && lookup->FindWsdPrinterNetworkAddress(deviceIdentifier, address);
    // The end is the lookup's, on this thread; the memory goes with the last
    // reference, which Function Discovery may still hold.
    lookup->EndLookup();
    lookup->Release();
    return found;
}

CWSDFunctionDiscovery::~CWSDFunctionDiscovery() {
    EndLookup();
}

bool CWSDFunctionDiscovery::BeginLookup() noexcept {
    // Without an apartment of its own the query cannot run; a failure shows
    // as the creation's failure below.
    m_comGuard.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false);
    return win::CoCreateInstance(win::CLSID_FunctionDiscovery, nullptr, win::CLSCTX_ALL,
                                 win::IID_IFunctionDiscovery,
                                 reinterpret_cast<void**>(&m_discovery)) == win::S_OK;
}

void CWSDFunctionDiscovery::EndLookup() noexcept {
    if (m_discovery != nullptr) {
        m_discovery->Release();
        m_discovery = nullptr;
    }
    m_comGuard.UninitializeCom();
}

bool CWSDFunctionDiscovery::FindWsdPrinterNetworkAddress(CXString deviceIdentifier,
                                                         CXString& address) {
    if (m_discovery == nullptr) {
        return false;
    }
    CXString found;
    CXString transportText;
    {
        QueryObjects objects;
        if (m_discovery->CreateInstanceCollectionQuery(win::FCTN_CATEGORY_PNP, nullptr, 1, this,
                                                       nullptr, &objects.query) != win::S_OK) {
            return false;
        }
        deviceIdentifier.MakeUpper();
        win::PROPVARIANT identifier{};
        identifier.vt = win::VT_LPWSTR;
        identifier.pwszVal = deviceIdentifier.GetBuffer(0);
        const HRESULT constrained = objects.query->AddPropertyConstraint(
            win::PKEY_PnpDeviceIdentifier, &identifier, win::QC_EQUALS);
        deviceIdentifier.ReleaseBuffer();
        if (constrained != win::S_OK || objects.query->Execute(&objects.collection) != win::S_OK ||
            objects.collection == nullptr ||
            objects.collection->Item(0, &objects.instance) != win::S_OK ||
            objects.instance == nullptr ||
            objects.instance->OpenPropertyStore(win::STGM_READ, &objects.store) != win::S_OK ||
            objects.store == nullptr) {
            return false;
        }
        AddressSlots slots;
        readAddressProperties(*objects.store, slots);
        if (!slots.taken) {
            return false;
        }
        if (const win::WCHAR* ipText = slotText(slots.ipAddress); ipText != nullptr) {
            found = CXString(ipText);
        } else if (const win::WCHAR* urlText = slotText(slots.transportAddresses);
                   urlText != nullptr) {
            transportText = CXString(urlText);
        }
    }
    if (!found.IsBlank()) {
        address = found;
        return true;
    }
    if (transportText.IsBlank()) {
        return false;
    }
    const CXString host = ExtractHostFromWsdAddress(transportText);
    if (host.IsBlank()) {
        return false;
    }
    address = host;
    return true;
}

CXString CWSDFunctionDiscovery::ExtractHostFromWsdAddress(const CXString& transportAddress) {
    const int marker = findEither(transportAddress, u"//", u"\\\\", 0);
    if (marker < 0) {
        return CXString();
    }
    const int start = marker + 2;
    if (start > transportAddress.GetLength()) {
        return CXString();
    }
    const int end = findEither(transportAddress, u"/", u"\\", start);
    if (end < 0) {
        return CXString();
    }
    const CXString host = IPAddressUtility::UnescapeUrlReadyIpOrHostname(
        withoutBracketedPort(transportAddress.Mid(start, end - start)));
    const int colons = colonCount(host);
    if (colons == 1) {
        return host.Left(host.Find(u':'));
    }
    return host;
}

win::HRESULT CWSDFunctionDiscovery::QueryInterface(win::REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return win::E_POINTER;
    }
    if (iid == win::IID_IFunctionDiscoveryNotification || iid == win::IID_IUnknown) {
        *object = static_cast<win::IFunctionDiscoveryNotification*>(this);
        AddRef();
        return win::S_OK;
    }
    *object = nullptr;
    return win::E_NOINTERFACE;
}

win::ULONG CWSDFunctionDiscovery::AddRef() noexcept {
    return m_references.fetch_add(1) + 1;
}

win::ULONG CWSDFunctionDiscovery::Release() noexcept {
    const win::ULONG left = m_references.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

win::HRESULT CWSDFunctionDiscovery::OnUpdate(win::QueryUpdateAction, win::FDQUERYCONTEXT,
                                             win::IFunctionInstance*) noexcept {
    return win::S_OK;
}

win::HRESULT CWSDFunctionDiscovery::OnError(win::HRESULT, win::FDQUERYCONTEXT,
                                            const win::WCHAR*) noexcept {
    return win::S_OK;
}

win::HRESULT CWSDFunctionDiscovery::OnEvent(win::DWORD, win::FDQUERYCONTEXT,
                                            const win::WCHAR*) noexcept {
    return win::S_OK;
}
