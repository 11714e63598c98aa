// FilterStore: the store's assembly for one print queue, from the driver's
// filter lists and the registry's overrides. The DLLs the two lists name are
// only checked for presence and their declared dependents; those the
// overrides name must be signed as well (see FilterStoreOverrides.cpp).
#include "stores/FilterStore.h"

#include "printing/PrintDriver.h"
#include "system/files/SimpleFile.h"

namespace {

constexpr const win::WCHAR* kDefaultListPart = u"-pipelineconfig.xml";
constexpr const win::WCHAR* kDesktopListSuffix = u"-filters.xml";

bool isBlank(const CXString& text) {
    return text.IsEmpty() || text.IsBlank() != 0;
}

} // namespace

std::vector<CXString> FilterStore::GetDriverDefaultFilterList() {
    const CXString path = PrintDriver::GetV4DriverFileContaining(m_printer, kDefaultListPart);
    if (isBlank(path)) {
        return {};
    }
    return GetFilterListFromXml(path);
}

std::vector<CXString> FilterStore::GetDriverDefaultFilterList(win::HANDLE printer) {
    m_printer = printer;
    return GetDriverDefaultFilterList();
}

std::vector<CXString> FilterStore::GetDesktopAppFilterList(win::HANDLE printer) {
    return GetDriverDefaultFilterList(printer);
}

bool FilterStore::GetDesktopAppFilterList(std::vector<CXString>& list) {
    list.clear();
    const CXString pdlName = GetPdlName();
    if (isBlank(pdlName)) {
        return false;
    }
    const CXString folder = folderOfPath(PrintDriver::GetV4PrinterExtensionAppFullPath(driverId()));
    if (isBlank(folder)) {
        return false;
    }
    const CXString path = folder + pdlName + kDesktopListSuffix;
    if (!SimpleFile::DoesFileExist2(path)) {
        return false;
    }
    list = GetFilterListFromXml(path);
    return true;
}

bool FilterStore::resolveDesktopListPaths() {
    const CXString folder = PrintDriver::GetV4PrinterExtensionPkgFolderPath(driverId());
    CXString unused;
    for (CTargetFilter& filter : m_targetFilters) {
        if (PrintDriver::IsMicrosoftXpsToPdlConversionFilter(filter.m_name)) {
            filter.m_path = PrintDriver::GetDriverDependentFileFullPath(m_printer, filter.m_name);
            continue;
        }
        filter.m_path = folder + filter.m_name;
        std::vector<CXString> dependents;
        if (!CheckFilterDependencies(filter.m_path, unused, dependents)) {
            return false;
        }
    }
    for (const CXString& name : m_otherGroupFilterNames) {
        std::vector<CXString> dependents;
        if (!PrintDriver::IsMicrosoftXpsToPdlConversionFilter(name) &&
            !CheckFilterDependencies(folder + name, unused, dependents)) {
            return false;
        }
    }
    return true;
}

bool FilterStore::resolveDefaultListPaths() {
    bool allPresent = true;
    for (CTargetFilter& filter : m_targetFilters) {
        filter.m_path = PrintDriver::GetDriverDependentFileFullPath(m_printer, filter.m_name);
        if (!SimpleFile::DoesFileExist2(filter.m_path)) {
            allPresent = false;
        }
    }
    return allPresent;
}

bool FilterStore::GetFilterStore(bool /*unused*/) {
    if (m_printer == nullptr || m_printer == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    bool listSound = false;
    std::vector<CXString> desktopList;
    // A desktop list that gives no entry at all (a file that does not parse
    // among them) is no list: the driver's own list is taken instead.
    if (GetDesktopAppFilterList(desktopList) && !desktopList.empty() &&
        InitializeTargetFilterList(desktopList)) {
        listSound = resolveDesktopListPaths();
    }
    if (!listSound) {
        // A malformed entry of the default list costs only that entry: the
        // filters the list does give still get their paths, and a missing
        // one makes the list unsound.
        InitializeTargetFilterList(GetDriverDefaultFilterList());
        listSound = resolveDefaultListPaths();
    }
    const bool overridesApplied = ProcessAddRemoveReplaceActionsForTargetFilterList(
        ReadFilterAddRemoveAndReplaceListFromRegistry());
    return listSound || overridesApplied;
}

bool FilterStore::GetFilterStore(win::HANDLE printer, bool unused) {
    m_printer = printer;
    return GetFilterStore(unused);
}
