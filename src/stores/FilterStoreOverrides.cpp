// FilterStore: the add, remove and replace overrides kept in the machine's
// registry, one subkey per override, for every driver of a PDL and for one
// driver. Only read, never written. A filter DLL an override names must be
// validly signed, and so must each DLL it declares.
#include "stores/FilterStore.h"

#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "printing/PrintDriver.h"
#include "printing/Printer.h"
#include "protection/DigitalSignature.h"
#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

namespace {

// An HKEY_LOCAL_MACHINE key opened for reading, closed with the object.
class ReadKey {
public:
    // A key that is missing or can't be opened leaves the handle null, and nothing is thrown. Code
    // that reads values therefore tests opened() first.
    explicit ReadKey(const CXString& path) {
        if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ, &handle_) !=
            win::ERROR_SUCCESS) {
            handle_ = nullptr;
        }
    }
    ~ReadKey() {
        if (handle_ != nullptr) {
            win::RegCloseKey(handle_);
        }
    }
    // A copy would hold the same handle, and the second destructor would close it again.
    ReadKey(const ReadKey&) = delete;
    ReadKey& operator=(const ReadKey&) = delete;

    bool opened() const { return handle_ != nullptr; }
    win::HKEY handle() const { return handle_; }
    // A missing value reads as empty text.
    CXString text(const win::WCHAR* name) const {
        return RegistryKey(handle_, false).GetStringValue(name, CXString());
    }
    bool hasValue(const win::WCHAR* name) const {
        return RegistryKey(handle_, false).DoesValueExist(name);
    }
    // The outcome of GetValue is dropped, so a caller judges by the size of the buffer whether
    // there was a value to use.
    ByteBuffer bytes(const win::WCHAR* name) const {
        ByteBuffer data;
        RegistryKey(handle_, false).GetValue(name, data, nullptr);
        return data;
    }

private:
    win::HKEY handle_ = nullptr;
};

// The subkey names in the registry's order; none when the key is missing or
// the enumeration ends in anything but ERROR_NO_MORE_ITEMS.
std::vector<CXString> subkeyNamesOf(const CXString& path) {
    const ReadKey key(path);
    if (!key.opened()) {
        return {};
    }
    win::DWORD subkeys = 0;
    win::DWORD longest = 0;
    if (win::RegQueryInfoKeyW(key.handle(), nullptr, nullptr, nullptr, &subkeys, &longest, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS ||
        subkeys == 0 || longest == 0) {
        return {};
    }
    // The longest length reported by RegQueryInfoKeyW leaves out the terminating null, hence the
    // extra unit: a longest name of 7 characters needs a buffer of 8.
    std::vector<win::WCHAR> buffer(longest + 1);
    std::vector<CXString> names;
    for (win::DWORD index = 0;; ++index) {
        // RegEnumKeyExW overwrites this with the length of the name it returned, without the null,
        // so it must be set again on each pass. Left at 2 after a two-letter name, it would make
        // the next longer name fail.
        win::DWORD capacity = longest + 1;
        const win::LONG status = win::RegEnumKeyExW(key.handle(), index, buffer.data(), &capacity,
                                                    nullptr, nullptr, nullptr, nullptr);
        if (status != win::ERROR_SUCCESS) {
            // A partial list is never returned. If a longer subkey name appears after the sizes
            // were queried, the call fails with a different status and the names gathered so far
            // are dropped.
            return status == win::ERROR_NO_MORE_ITEMS ? names : std::vector<CXString>{};
        }
        names.emplace_back(buffer.data(), static_cast<int>(capacity));
    }
}

// The file name of a "DllPath" text: after its last backslash, before its
// first double quote.
CXString fileNameOf(const CXString& dllPath) {
    // For example, the text "C:\F\a.dll",x with its quotes is first cut to a.dll",x and then, at
    // the quote, to a.dll.
    CXString name = dllPath.Mid(dllPath.ReverseFind(u'\\') + 1);
    const int quote = name.Find(u'"');
    return quote >= 0 ? name.Left(quote) : name;
}

} // namespace

// The result is Software\Kelvo\PrinterDriver\V6.0\Rendering with no trailing backslash, so callers
// put one in front of what they append.
CXString FilterStore::GetRenderingFilterRegistryBaseKey() {
    return CXString(u"Software\\Kelvo\\PrinterDriver\\") + u"V6.0" + u"\\" + u"Rendering";
}

CXString FilterStore::driverId() {
    return PrintDriver::GetV4PrinterDriverIDByReverseEngineering(m_printer);
}

// Fills the filter from one override subkey, and returns false as soon as a value rules the
// override out. The action and CLSID may already be set by then, so the filter counts only when
// the result is true.
bool FilterStore::ParseTargetFilterActionList(const CXString& keyPath, CTargetFilter& filter) {
    filter.m_action = CTargetFilter::ACTION_INVALID;
    filter.m_clsid = win::GUID{};
    filter.m_name.Empty();
    filter.m_path.Empty();
    filter.m_priority = 0;
    const ReadKey key(keyPath);
    if (!key.opened()) {
        return false;
    }
    // A blank minimum sets no condition. Otherwise the override is skipped when it asks for a
    // higher version than kSupportedProxyVersion; an equal version passes.
    const CXString minimumProxy = key.text(u"MinRequiredProxy");
    if (minimumProxy.IsBlank() == 0 &&
        ProxyInterfaceVersionStringToInt(minimumProxy) >
            ProxyInterfaceVersionStringToInt(CXString(kSupportedProxyVersion))) {
        return false;
    }
    filter.m_action = GetActionEnumFromString(key.text(u"Action"));
    if (filter.m_action == CTargetFilter::ACTION_NONE ||
        filter.m_action == CTargetFilter::ACTION_INVALID) {
        return false;
    }
    CXString clsid = key.text(u"CLSID");
    if (!StringToCLSID(clsid, filter.m_clsid)) {
        return false;
    }
    // A removal needs only the CLSID, so it succeeds here with priority 0 and with name and path
    // empty.
    if (filter.m_action == CTargetFilter::ACTION_REMOVE) {
        return true;
    }
    if (!GetClassificationAndRank(key.text(u"Priority"), &filter.m_priority)) {
        return false;
    }
    const CXString dllPath = key.text(u"DllPath");
    const CXString fileName = fileNameOf(dllPath);
    CXString path = dllPath;
    // For this filter only the file name from the registry is used, and the full path is worked
    // out from the printer. The dependency and signature checks belong to the other branch, which
    // keeps the registry's path as it stands.
    if (PrintDriver::IsMicrosoftXpsToPdlConversionFilter(fileName)) {
        path = PrintDriver::GetDriverDependentFileFullPath(m_printer, fileName);
    } else {
        std::vector<CXString> dependents;
        CXString unused;
        CXString verdict;
        // The order matters: the dependency check supplies the list of DLLs that the signature
        // check then takes. Failure of either rejects the override.
        if (!CheckFilterDependencies(dllPath, unused, dependents) ||
            !DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
                dllPath, dependents, verdict)) {
            return false;
        }
    }
    filter.m_name = fileName;
    filter.m_path = path;
    return true;
}

// Joins the driver's own overrides with those of its PDL. The PDL's come first in the result and
// the driver's after them.
std::vector<CTargetFilter> FilterStore::ReadFilterAddRemoveAndReplaceListFromRegistry() {
    const CXString id = driverId();
    CXString printerName;
    Printer::GetPrinterName(m_printer, printerName);
    const CXString base = GetRenderingFilterRegistryBaseKey();
    // The PDL name runs straight into the word Drivers: a name of X gives the subkey
    // XDrivers\Filters.
    const CXString pdlFilters = base + u"\\" + GetPdlName() + u"Drivers\\Filters";
    const CXString driverKeyPath = base + u"\\SpecificDrivers\\PrinterDriverIDs\\" + id;
    const CXString driverFilters = driverKeyPath + u"\\Filters";

    // These defaults hold when the driver has no key of its own or the key lacks the values:
    // inherit from the PDL, and match with the pattern *.
    bool inheritFromPdl = true;
    CXString pattern(u"*");
    {
        const ReadKey driverKey(driverKeyPath);
        if (driverKey.opened()) {
            const ByteBuffer inherit = driverKey.bytes(u"AlsoInheritFromPdl");
            // A missing or empty value keeps inheritance on; only a stored number of 0 turns it
            // off.
            if (inherit.size() > 0) {
                const unsigned char* cursor = inherit.GetAddress();
                auto remaining = static_cast<unsigned int>(inherit.size());
                inheritFromPdl = ByteBuffer::WalkBufferToGetLong(cursor, remaining) != 0;
            }
            // Presence is tested separately because text() gives empty text for a missing value
            // too, which would replace the default * with an empty pattern.
            if (driverKey.hasValue(u"PrinterNameWildcardNoCase")) {
                pattern = driverKey.text(u"PrinterNameWildcardNoCase");
            }
        }
    }

    std::vector<CTargetFilter> overrides;
    // The pattern limits only the driver's own overrides. When the printer name doesn't match, the
    // PDL's overrides are still read if inheritance is on.
    if (printerName.IsWildcardMatchNoCase(pattern)) {
        for (const CXString& name : subkeyNamesOf(driverFilters)) {
            CTargetFilter filter;
            if (ParseTargetFilterActionList(driverFilters + u"\\" + name, filter)) {
                overrides.push_back(filter);
            }
        }
    }
    if (inheritFromPdl) {
        for (const CXString& name : subkeyNamesOf(pdlFilters)) {
            CTargetFilter filter;
            if (ParseTargetFilterActionList(pdlFilters + u"\\" + name, filter)) {
                // Inserting at the front keeps these ahead of the driver's overrides but reverses
                // their registry order: P1 and P2 read after D1 and D2 give P2, P1, D1, D2.
                overrides.insert(overrides.begin(), filter);
            }
        }
    }
    return overrides;
}
