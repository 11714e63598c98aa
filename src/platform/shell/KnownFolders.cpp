/*
 * Maps folder ids and CSIDLs to paths kept in the registry, and turns such paths into identifier
 * lists and back. The lookups share one course: clear the output, find the row in kFolders, take
 * an injected failure, let pathOf read and create the folder, then copy the text out. The list
 * writer and pathFromList must agree on one byte layout. The public functions that can run out of
 * memory wrap their bodies in guarded, so no exception crosses the noexcept boundary.
 */
#include "platform/shell/KnownFolders.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/shell/ShellFolderFacts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace win {
namespace {

using machine::FaultPoint;
using registry::FactHive;

// One row serves both ways of naming a folder, by id and by csidl; hive, key and value say where
// its path is read.
struct KnownFolder {
    const KNOWNFOLDERID* id;
    int csidl;
    FactHive hive;
    std::u16string_view key;
    std::u16string_view value;
    std::u16string_view below; // appended to the value's path
};

// Windows and System read the same SystemRoot value; only the suffix differs, so "C:\Windows" also
// gives "C:\Windows\System32". A new folder needs just a row here, with the array's size raised.
constexpr std::array<KnownFolder, 7> kFolders{{
    {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA, FactHive::LocalMachine,
     shell::kMachineShellFoldersKey, shell::kCommonAppDataValue, u""},
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA, FactHive::CurrentUser, shell::kUserShellFoldersKey,
     shell::kAppDataValue, u""},
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA, FactHive::CurrentUser,
     shell::kUserShellFoldersKey, shell::kLocalAppDataValue, u""},
    {&FOLDERID_Documents, CSIDL_PERSONAL, FactHive::CurrentUser, shell::kUserShellFoldersKey,
     shell::kPersonalValue, u""},
    {&FOLDERID_Windows, CSIDL_WINDOWS, FactHive::LocalMachine, registry::kCurrentVersionKey,
     shell::kSystemRootValue, u""},
    {&FOLDERID_System, CSIDL_SYSTEM, FactHive::LocalMachine, registry::kCurrentVersionKey,
     shell::kSystemRootValue, u"\\System32"},
    {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES, FactHive::LocalMachine,
     shell::kWindowsCurrentVersionKey, shell::kProgramFilesValue, u""},
}};

// The item of the stand-in's identifier lists: its size, this tag, then the
// path's UTF-16 units and a NUL, all little-endian; a zero size ends the list.
constexpr BYTE kItemTag[4] = {'C', 'V', 'F', 'P'};

// The pointer refers into the constant table, so it stays valid and is not to be freed.
const KnownFolder* byId(const KNOWNFOLDERID& id) {
    const auto found = std::find_if(kFolders.begin(), kFolders.end(),
                                    [&](const KnownFolder& folder) { return *folder.id == id; });
    return found == kFolders.end() ? nullptr : &*found;
}

const KnownFolder* byCsidl(int csidl) {
    // The two flags do not take part in the match: CSIDL_APPDATA | CSIDL_FLAG_CREATE finds the
    // same row as CSIDL_APPDATA. Other extra bits stay in and make the lookup fail.
    const int plain = csidl & ~(CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_VERIFY);
    const auto found =
        std::find_if(kFolders.begin(), kFolders.end(),
                     [&](const KnownFolder& folder) { return folder.csidl == plain; });
    return found == kFolders.end() ? nullptr : &*found;
}

// The backslash is required: "C:" or "C:data" is relative to a current directory and does not
// count.
bool onSystemDrive(std::u16string_view path) {
    return path.size() >= 3 && (path[0] == u'C' || path[0] == u'c') && path[1] == u':' &&
           path[2] == u'\\';
}

// The folder's path from the registry, its trailing backslashes dropped;
// created when it lies on drive C: and is missing (a failure to create it is
// left to the caller's first use of the folder to tell).
HRESULT pathOf(const KnownFolder& folder, std::u16string& path) {
    // An empty value is treated like a missing one, before the suffix could turn it into a path
    // such as "\System32".
    if (!registry::readFactText(folder.hive, folder.key, folder.value, path) || path.empty()) {
        return E_FAIL;
    }
    path += folder.below;
    // Stops at three characters so that a drive root keeps its backslash: "D:\" stays, while
    // "D:\Data\" becomes "D:\Data".
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    if (onSystemDrive(path)) {
        DWORD error = 0;
        const std::filesystem::path linux = WindowsPath::toLinux(path, error);
        std::error_code ignored;
        if (!linux.empty()) {
            std::filesystem::create_directories(linux, ignored);
        }
    }
    return S_OK;
}

// Turns the injected Win32 error into an HRESULT; zero means that nothing was injected and the
// call goes on.
HRESULT injected(FaultPoint point) {
    const DWORD error = machine::takeInjectedFailure(point);
    return error == 0 ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT knownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path) {
    if (path == nullptr) {
        return E_INVALIDARG;
    }
    *path = nullptr;
    const KnownFolder* folder = byId(id);
    if (folder == nullptr || token != nullptr ||
        (flags & ~(KF_FLAG_CREATE | KF_FLAG_DONT_VERIFY)) != 0) {
        return E_INVALIDARG;
    }
    // Comes after the argument checks, so an invalid call answers E_INVALIDARG even when a failure
    // is set up.
    if (const HRESULT failure = injected(FaultPoint::SHGetKnownFolderPath); FAILED(failure)) {
        return failure;
    }
    std::u16string text;
    if (const HRESULT result = pathOf(*folder, text); FAILED(result)) {
        return result;
    }
    // The last step that can fail. The copying after it cannot throw, so the block is either
    // handed to the caller or never existed.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    *path = copy;
    return S_OK;
}

HRESULT folderPath(int csidl, HANDLE token, DWORD flags, LPWSTR path) {
    if (path == nullptr) {
        return E_INVALIDARG;
    }
    // Emptied before the other checks, so each later failure leaves a terminated, empty text.
    path[0] = u'\0';
    const KnownFolder* folder = byCsidl(csidl);
    if (folder == nullptr || token != nullptr || flags != SHGFP_TYPE_CURRENT) {
        return E_INVALIDARG;
    }
    if (const HRESULT failure = injected(FaultPoint::SHGetFolderPathW); FAILED(failure)) {
        return failure;
    }
    std::u16string text;
    if (const HRESULT result = pathOf(*folder, text); FAILED(result)) {
        return result;
    }
    // The terminating zero needs a unit too: with MAX_PATH at 260, the longest path that fits has
    // 259.
    if (text.size() >= MAX_PATH) {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = u'\0';
    return S_OK;
}

// Writes byte by byte, low byte first, because the words of a list need not be aligned: 28 is
// stored as 1C 00.
void putWord(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

WORD wordAt(const BYTE* at) {
    return static_cast<WORD>(at[0] | (at[1] << 8));
}

HRESULT specialFolderLocation(int csidl, PIDLIST_ABSOLUTE* list) {
    if (list == nullptr) {
        return E_INVALIDARG;
    }
    *list = nullptr;
    const KnownFolder* folder = byCsidl(csidl);
    if (folder == nullptr) {
        return E_INVALIDARG;
    }
    if (const HRESULT failure = injected(FaultPoint::SHGetSpecialFolderLocation); FAILED(failure)) {
        return failure;
    }
    std::u16string text;
    if (const HRESULT result = pathOf(*folder, text); FAILED(result)) {
        return result;
    }
    // Size word, tag, then the text with its NUL. "C:\Windows" has 10 units, giving 2 + 4 + 22 =
    // 28.
    const std::size_t itemSize = 2 + sizeof kItemTag + (text.size() + 1) * 2;
    // The size must fit its 16-bit word; a cut-off value would misplace the end of the list.
    if (itemSize > 0xFFFF) {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    // The 2 extra bytes hold the zero word that ends the list; itemSize does not count them.
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemSize + 2));
    if (bytes == nullptr) {
        return E_OUTOFMEMORY;
    }
    putWord(bytes, static_cast<WORD>(itemSize));
    std::memcpy(bytes + 2, kItemTag, sizeof kItemTag);
    BYTE* unit = bytes + 2 + sizeof kItemTag;
    for (const char16_t c : text) {
        putWord(unit, c);
        unit += 2;
    }
    putWord(unit, 0);
    putWord(bytes + itemSize, 0);
    *list = reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
    return S_OK;
}

BOOL pathFromList(PCIDLIST_ABSOLUTE list, LPWSTR path) {
    if (path == nullptr) {
        return FALSE;
    }
    path[0] = u'\0';
    if (list == nullptr) {
        return FALSE;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    const WORD itemSize = wordAt(bytes);
    const std::size_t head = 2 + sizeof kItemTag;
    // The order matters: the size must cover size word, tag and NUL (8 bytes) before the tag is
    // compared, and the word behind the item is read only once the tag matches. An empty list,
    // whose first word is 0, stops at the first test.
    if (itemSize < head + 2 || (itemSize - head) % 2 != 0 ||
        std::memcmp(bytes + 2, kItemTag, sizeof kItemTag) != 0 || wordAt(bytes + itemSize) != 0) {
        return FALSE; // not a list of this stand-in
    }
    // Undoes the writer's sum: (28 - 6) / 2 - 1 = 10 units without the NUL.
    const std::size_t units = (itemSize - head) / 2 - 1;
    // The length is checked before anything is copied, so path still holds the empty text when
    // this fails.
    if (units >= MAX_PATH || wordAt(bytes + head + units * 2) != 0) {
        return FALSE;
    }
    for (std::size_t i = 0; i < units; ++i) {
        path[i] = static_cast<WCHAR>(wordAt(bytes + head + i * 2));
    }
    path[units] = u'\0';
    return TRUE;
}

// Any exception becomes E_OUTOFMEMORY. Bodies clear their output before work that may throw, so
// the caller still finds it null or empty.
template <class F>
HRESULT guarded(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token,
                             LPWSTR* path) noexcept {
    return guarded([&] { return knownFolderPath(id, flags, token, path); });
}

HRESULT SHGetFolderPathW(HWND /*owner*/, int csidl, HANDLE token, DWORD flags,
                         LPWSTR path) noexcept {
    return guarded([&] { return folderPath(csidl, token, flags, path); });
}

HRESULT SHGetSpecialFolderLocation(HWND /*owner*/, int csidl, PIDLIST_ABSOLUTE* list) noexcept {
    return guarded([&] { return specialFolderLocation(csidl, list); });
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SHGetPathFromIDListW)) {
        return FALSE;
    }
    // Needs no guarded: it allocates nothing and only reads the list and fills the caller's
    // buffer.
    return pathFromList(list, path);
}

} // namespace win
