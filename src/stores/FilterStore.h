// FilterStore: the target filters of one print queue's filter pipeline, kept
// for one filter group (the document filters, the stream filters, or the
// document-to-stream conversion alone), with the vocabulary they are written
// in: the fifteen filter classes and the priority text "CLASS.rank", the
// CLSID text, the proxy CLSID's type, group and index bytes, the PDL names and
// the override action words.
//
// A proxy filter's CLSID names the target filter at its index in the list
// sorted by priority (GetTargetFilterForThisProxy). The store never opens or
// closes the printer handle it is given. One thread at a time may use a store;
// copies are independent.
#pragma once

#include "CorvaneExport.h"
#include "attributes/DataModelIds.h"
#include "platform/WinTypes.h"
#include "platform/com/Guid.h"
#include "stores/CTargetFilter.h"
#include "text/CXString.h"

#include <cstdint>
#include <map>
#include <vector>

// The type byte of a proxy filter's CLSID, passed through as it stands.
enum ProxyFilterTypeByteEnum : std::int32_t {};

// Orders class names code unit by code unit.
struct FilterClassNameLess {
    bool operator()(const CXString& left, const CXString& right) const noexcept {
        return left.Compare(right) < 0;
    }
};

class KELVO_API FilterStore {
public:
    // The filter groups: the document filters (classes 0 to 6000), the stream
    // filters (6501 to 13000), and DOCTOSTREAMCONVERSION (6500) alone. Any
    // other group keeps no class.
    static constexpr int kDocumentFilterGroup = 0;
    static constexpr int kStreamFilterGroup = 1;
    static constexpr int kDocToStreamFilterGroup = 10;

    // No printer (INVALID_HANDLE_VALUE), no PDL (5001), a group that keeps
    // no class.
    FilterStore();
    // The document group, or the stream group when streamFilters is true.
    FilterStore(win::HANDLE printer, DataModelIds::tagValueEnum pdl, bool streamFilters);
    FilterStore(const FilterStore& other);
    FilterStore& operator=(const FilterStore& other);
    ~FilterStore();

    void SetPrinterHandle(win::HANDLE printer);
    void SetPdl(DataModelIds::tagValueEnum pdl);
    void SetFilterGroup(int group);

    // "Pcl6", "Ps", "Xps", "Pdf" or "PCLm"; empty for any other PDL.
    CXString GetPdlName();
    // The class of the priority (its high 16 bits) belongs to the store's group.
    bool DoesFilterPriorityMatchCurrentGroup(win::DWORD priority);

    // A 38-character text to a GUID: braces and dashes are dropped wherever
    // they stand and the rest is cut at fixed places; only the length is
    // checked. The GUID is all zero when the answer is false.
    static bool StringToCLSID(CXString& text, win::GUID& clsid);
    // The upper-case "{8-4-4-4-12}" form.
    static CXString CLSIDToString(const win::GUID& clsid);
    // Bytes 13, 14 and 15 of the GUID as it lies in memory.
    static ProxyFilterTypeByteEnum GetProxyFilterTypeFromClsid(const win::GUID& clsid);
    static int GetProxyFilterGroupFromClsid(const win::GUID& clsid);
    static int GetProxyFilterIndexFromClsid(const win::GUID& clsid);

    // "none", "add", "addorreplace", "remove" or "replace" in any case; -1
    // for any other text.
    CTargetFilter::ActionEnum GetActionEnumFromString(CXString text);

    // Appends the filter unless one of the same name, CLSID and priority is
    // listed already (then false and nothing changes).
    bool AddTargetFilter(const CTargetFilter& filter);
    // Removes the first filter of this CLSID; false when there is none.
    bool RemoveTargetFilter(const win::GUID& clsid);
    // The filter at the proxy's index in the list sorted by priority (the
    // list is sorted on the first look-up after an addition). The target's
    // priority, CLSID and name are reset first; false when no filter answers.
    bool GetTargetFilterForThisProxy(const win::GUID& proxy, CTargetFilter& target);

    // Fills the store for the printer: the desktop application's list when
    // it is valid and all its DLLs and their dependents are present, else the
    // driver's default list, then the registry's add, remove and replace
    // overrides. False for a null or invalid printer handle (the store is
    // untouched), and when neither the list nor the overrides were sound.
    // Throws CPExceptionNotEnoughBytesForDesiredDataType for an
    // "AlsoInheritFromPdl" value of 1 to 3 bytes. The bools are not used.
    bool GetFilterStore(bool unused);
    bool GetFilterStore(win::HANDLE printer, bool unused);

    // The entries of the driver's "-pipelineconfig.xml" file.
    std::vector<CXString> GetDriverDefaultFilterList();
    // Both set the printer, then answer its driver's default list.
    std::vector<CXString> GetDriverDefaultFilterList(win::HANDLE printer);
    std::vector<CXString> GetDesktopAppFilterList(win::HANDLE printer);
    // The entries of "<PDL name>-filters.xml" beside the driver's printer
    // extension application; false when there is no such file.
    bool GetDesktopAppFilterList(std::vector<CXString>& list);

    // Software\Kelvo\PrinterDriver\V6.0\Rendering, under HKEY_LOCAL_MACHINE.
    CXString GetRenderingFilterRegistryBaseKey();
    // The overrides that apply to this printer, in the order they are
    // applied: the PDL's (unless the driver declines them) in the reverse of
    // their subkey order, then the driver's own in subkey order when the
    // printer's name matches the driver's pattern.
    std::vector<CTargetFilter> ReadFilterAddRemoveAndReplaceListFromRegistry();

    int Size();
    win::DWORD GetNumFilters();
    bool IsEmpty();
    // Empties the target filters and clears both flags; the rest stays.
    void Clear();

private:
    friend struct FilterStoreTestAccess;

    // The proxy interface version the library's pipeline supports.
    static constexpr const win::WCHAR* kSupportedProxyVersion = u"V1.0";

    void fillClassificationTable();
    // The folder part of a path, its last backslash included (empty without
    // one); a quoted path keeps only what follows its opening quote.
    static CXString folderOfPath(const CXString& path);
    static bool IsAllZero(const win::GUID& clsid);

    // "CLASS.rank" (the class in any case, the rank cut to 16 bits) to a
    // priority; 0xFFFFFFFF is stored when the text is malformed. False, and
    // nothing stored, for a null pointer.
    bool GetClassificationAndRank(CXString text, win::DWORD* priority);
    // The text form of a priority; empty when its class is unknown.
    CXString PriorityToString(win::DWORD priority);

    // The "name" attribute of each child of the document element.
    std::vector<CXString> GetFilterListFromXml(const CXString& path);
    // "file name,CLSID,CLASS.rank" entries into the store (entries of one
    // field are skipped); false when some entry was malformed, the others
    // being taken all the same.
    bool InitializeTargetFilterList(std::vector<CXString> list);
    // One override subkey into filter; false when the override is malformed,
    // needs a newer proxy interface, or names a DLL that (or whose declared
    // dependents) is missing or not validly signed.
    bool ParseTargetFilterActionList(const CXString& keyPath, CTargetFilter& filter);
    // Applies the overrides of the store's group; false when one failed.
    bool
    ProcessAddRemoveReplaceActionsForTargetFilterList(const std::vector<CTargetFilter>& overrides);
    // Each listed filter's path is set to its DLL in the extension package
    // folder, and must pass the dependency check; false at the first failure.
    bool resolveDesktopListPaths();
    // Each listed filter's path is set to the driver's dependent file of its
    // name; false when one of them does not exist.
    bool resolveDefaultListPaths();
    CXString driverId();

    // "V1.0" to 10: major * 10 plus the one digit after the point; 0 for a
    // blank text or one without its leading letter's place.
    int ProxyInterfaceVersionStringToInt(const CXString& text);
    // Reads the filter DLL's string table (never its code): string 0 is the
    // proxy interface version it needs, strings 1, 2, ... the DLLs beside it
    // that it needs, up to the end marker. True when the version is supported
    // and every declared DLL exists; the full path of each one found is
    // appended to dependents. The second argument is not used.
    bool CheckFilterDependencies(const CXString& dllPath, CXString& unused,
                                 std::vector<CXString>& dependents);

    win::HANDLE m_printer;
    DataModelIds::tagValueEnum m_pdl;
    int m_filterGroup;
    bool m_sorted;
    bool m_filled;
    std::vector<CTargetFilter> m_targetFilters;
    std::vector<CXString> m_otherGroupFilterNames;
    std::map<CXString, std::uint16_t, FilterClassNameLess> m_classificationTable;
};
