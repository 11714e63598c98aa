// FilterStore: the dependency declaration a filter DLL carries in its string
// table. The DLL is mapped as a data file only, so none of its code runs.
#include "stores/FilterStore.h"

#include "platform/kernel/LibraryLoadFlags.h"
#include "platform/kernel/Module.h"
#include "platform/resources/Resources.h"
#include "platform/text/WideCrt.h"
#include "system/files/SimpleFile.h"

#include <array>

namespace {

constexpr win::UINT kProxyVersionStringId = 0;
constexpr win::UINT kFirstDependentStringId = 1;
constexpr int kProxyVersionChars = 10;
constexpr int kDependentNameChars = 256;
constexpr const win::WCHAR* kEndOfDependents = u"(end-of-dependent-dlls)";

constexpr win::DWORD kResourceOnlyLoad = win::LOAD_LIBRARY_AS_DATAFILE |
                                         win::LOAD_WITH_ALTERED_SEARCH_PATH |
                                         win::LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// Releases the data-file module on every way out.
class DataFileModule {
public:
    // The load may fail and leave a null handle, so loaded() has to be checked before string() is
    // called.
    explicit DataFileModule(const CXString& path)
        : module_(win::LoadLibraryExW(path, nullptr, kResourceOnlyLoad)) {}
    ~DataFileModule() {
        if (module_ != nullptr) {
            win::FreeLibrary(module_);
        }
    }
    DataFileModule(const DataFileModule&) = delete;
    DataFileModule& operator=(const DataFileModule&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // The string, cut to capacity - 1 characters; empty when it is missing.
    template <std::size_t capacity>
    CXString string(win::UINT id) const {
        std::array<win::WCHAR, capacity> buffer{};
        const int length = win::LoadStringW(module_, id, buffer.data(), static_cast<int>(capacity));
        return CXString(buffer.data(), length > 0 ? length : 0);
    }

private:
    win::HMODULE module_;
};

} // namespace

CXString FilterStore::folderOfPath(const CXString& path) {
    const int lastBackslash = path.ReverseFind(u'\\');
    if (lastBackslash < 0) {
        return CXString();
    }
    CXString folder = path.Left(lastBackslash + 1);
    // For a path in quotes such as "C:\app\x.exe" the part up to the last backslash starts with
    // the quote; dropping it leaves C:\app\.
    const int quote = folder.Find(u'"');
    return quote >= 0 ? folder.Mid(quote + 1) : folder;
}

int FilterStore::ProxyInterfaceVersionStringToInt(const CXString& text) {
    if (text.IsEmpty() || text.IsBlank() != 0) {
        return 0;
    }
    // The leading letter ("V") is skipped unread.
    const CXString numbers = CXString(static_cast<const win::WCHAR*>(text)).Mid(1);
    const int point = text.Find(u'.');
    const int major = win::_wtoi(numbers);
    int minor = 0;
    // The point's place is counted in the full text, so 2 is the least that leaves room for the
    // letter and a digit. Only one digit is read after it: "V1.0" gives 10, "V2.15" gives 21, and
    // "V1." gives 10.
    if (point >= 2 && point + 1 < text.GetLength()) {
        const win::WCHAR digit[2] = {text[point + 1], 0};
        minor = win::_wtoi(digit);
    }
    return major * 10 + minor;
}

bool FilterStore::CheckFilterDependencies(const CXString& dllPath, CXString& /*unused*/,
                                          std::vector<CXString>& dependents) {
    const CXString folder = folderOfPath(dllPath);
    const DataFileModule module(dllPath);
    if (!module.loaded()) {
        return false;
    }
    const CXString version = module.string<kProxyVersionChars>(kProxyVersionStringId);
    // With the supported "V1.0" as 10, "V1.1" is refused at 11. A DLL without a version string
    // counts as 0 and passes.
    if (ProxyInterfaceVersionStringToInt(version) >
        ProxyInterfaceVersionStringToInt(CXString(kSupportedProxyVersion))) {
        return false;
    }
    // The loop has no upper bound of its own: it ends at the marker, at a missing string or at a
    // missing file.
    for (win::UINT id = kFirstDependentStringId;; ++id) {
        const CXString name = module.string<kDependentNameChars>(id);
        if (name.IsEmpty()) {
            // A table that stops before the marker counts as incomplete, so even a DLL without
            // dependents must carry the marker as string 1.
            return false;
        }
        if (name.CompareNoCase(kEndOfDependents) == 0) {
            return true;
        }
        const CXString path = folder + name;
        if (!SimpleFile::DoesFileExist2(path)) {
            return false;
        }
        // Paths found before a later failure stay in dependents, so the list is complete only when
        // the answer is true.
        dependents.push_back(path);
    }
}
