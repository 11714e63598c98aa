/*
 * Checks how shell folders are resolved to Windows paths through three interfaces: known-folder
 * identifiers, CSIDL numbers and item identifier lists. One table of folders drives the success
 * tests for all three, so they must agree on every row. Further tests change or delete a registry
 * value, pass arguments that must be refused, and inject a failure. Output variables are often
 * filled with a marker beforehand, so that a call which fails without clearing them is noticed.
 */
#include "platform/shell/KnownFolders.h"
#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellFolderFacts.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using win::HRESULT;

// An account without a passwd entry, as can occur in a container, is named by its number. The
// expected profile paths are built from this, so it has to match the folder name the
// implementation picks.
std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

std::string utf8(std::u16string_view text) {
    return win::WindowsPath::toUtf8(text);
}

class KnownFolders : public corvane::testing::FreshMachineTest {
protected:
    // The answer of SHGetKnownFolderPath, the path freed again.
    HRESULT known(const win::KNOWNFOLDERID& id, std::u16string& path, win::DWORD flags = 0,
                  win::HANDLE token = nullptr) {
        win::LPWSTR answer = reinterpret_cast<win::LPWSTR>(this); // must be reset
        const HRESULT result = win::SHGetKnownFolderPath(id, flags, token, &answer);
        // The marker text keeps a null answer distinct from an empty path. The free below runs in
        // both cases, because CoTaskMemFree accepts null.
        path = answer != nullptr ? std::u16string(answer) : u"<null>";
        win::CoTaskMemFree(answer);
        return result;
    }
    std::filesystem::path linuxOf(std::u16string_view path) {
        return win::WindowsPath::toLinux(path);
    }
};

// Ties the two identifiers of one folder to the single path that both must produce.
struct FolderCase {
    const win::KNOWNFOLDERID* id;
    int csidl;
    std::string path; // "~" stands for the user's profile folder
};

std::vector<FolderCase> folderCases() {
    return {
        {&win::FOLDERID_ProgramData, win::CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
        {&win::FOLDERID_RoamingAppData, win::CSIDL_APPDATA, "~\\AppData\\Roaming"},
        {&win::FOLDERID_LocalAppData, win::CSIDL_LOCAL_APPDATA, "~\\AppData\\Local"},
        {&win::FOLDERID_Documents, win::CSIDL_PERSONAL, "~\\Documents"},
        {&win::FOLDERID_Windows, win::CSIDL_WINDOWS, "C:\\Windows"},
        {&win::FOLDERID_System, win::CSIDL_SYSTEM, "C:\\Windows\\System32"},
        {&win::FOLDERID_ProgramFiles, win::CSIDL_PROGRAM_FILES, "C:\\Program Files"},
    };
}

std::string expected(const FolderCase& folder) {
    std::string path = folder.path;
    // Only the tilde is dropped, so the backslash after it joins the parts: for the user root,
    // ~\Documents becomes C:\Users\root\Documents.
    if (path.starts_with("~")) {
        path = "C:\\Users\\" + userName() + path.substr(1);
    }
    return path;
}

TEST_F(KnownFolders, AnswerTheSeededFoldersAndCreateThemOnDriveC) {
    for (const FolderCase& folder : folderCases()) {
        std::u16string path;
        EXPECT_EQ(known(*folder.id, path), win::S_OK) << folder.path;
        EXPECT_EQ(utf8(path), expected(folder));
        EXPECT_TRUE(std::filesystem::is_directory(linuxOf(path))) << folder.path;
        // The path on disk must lie in this test machine's own drive_c folder, so that asking for
        // a folder never creates one elsewhere on the host.
        EXPECT_TRUE(linuxOf(path).string().starts_with((machineFolder() / "drive_c").string()));
    }
}

TEST_F(KnownFolders, FolderPathByCsidlAnswersTheSameFolders) {
    for (const FolderCase& folder : folderCases()) {
        // CSIDL_FLAG_CREATE is combined with the folder number by OR, so the number has to be
        // separated from the flag before the lookup. Both forms must give the same path.
        for (const int flag : {0, win::CSIDL_FLAG_CREATE}) {
            win::WCHAR buffer[win::MAX_PATH] = {u'x'};
            EXPECT_EQ(win::SHGetFolderPathW(nullptr, folder.csidl | flag, nullptr,
                                            win::SHGFP_TYPE_CURRENT, buffer),
                      win::S_OK);
            EXPECT_EQ(utf8(buffer), expected(folder));
        }
    }
}

TEST_F(KnownFolders, ItemIdentifierListsGiveThePathBack) {
    for (const FolderCase& folder : folderCases()) {
        win::PIDLIST_ABSOLUTE list = nullptr;
        ASSERT_EQ(win::SHGetSpecialFolderLocation(nullptr, folder.csidl, &list), win::S_OK);
        ASSERT_NE(list, nullptr);
        win::WCHAR buffer[win::MAX_PATH] = {u'x'};
        EXPECT_EQ(win::SHGetPathFromIDListW(list, buffer), win::TRUE);
        EXPECT_EQ(utf8(buffer), expected(folder));
        // The caller owns the returned list and frees it with the COM task allocator, after the
        // path has been read from it.
        win::CoTaskMemFree(list);
    }
}

TEST_F(KnownFolders, ForeignOrMissingListsGiveNoPath) {
    win::WCHAR buffer[win::MAX_PATH] = {u'x'};
    EXPECT_EQ(win::SHGetPathFromIDListW(nullptr, buffer), win::FALSE);
    EXPECT_EQ(buffer[0], u'\0');
    // The first two bytes are the item's length, 14, low byte first. The item thus ends where the
    // last two zero bytes of the 16 close the list: it is well formed, but it holds no path that
    // can be given back.
    const win::BYTE foreign[16] = {14, 0, 'A', 'B', 'C', 'D', 'x', 0, 'y', 0, 0, 0, 0, 0, 0, 0};
    buffer[0] = u'x';
    EXPECT_EQ(win::SHGetPathFromIDListW(reinterpret_cast<win::PCIDLIST_ABSOLUTE>(foreign), buffer),
              win::FALSE);
    EXPECT_EQ(buffer[0], u'\0');
    // A non-null start value makes it visible that the failing call sets the pointer to null.
    win::PIDLIST_ABSOLUTE list = reinterpret_cast<win::PIDLIST_ABSOLUTE>(buffer);
    EXPECT_EQ(win::SHGetSpecialFolderLocation(nullptr, 0x7777, &list), win::E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
}

TEST_F(KnownFolders, FollowTheMachinesRegistry) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE,
                                 std::u16string(win::shell::kMachineShellFoldersKey).c_str(), 0,
                                 win::KEY_ALL_ACCESS, &key),
              0);
    const std::u16string value = u"C:\\Shared\\Data\\";
    // The size is in bytes and includes the terminator: 15 characters plus one, times 2, is 32.
    // The cast is needed because registry data is passed as raw bytes.
    ASSERT_EQ(win::RegSetValueExW(key, u"Common AppData", 0, win::REG_SZ,
                                  reinterpret_cast<const win::BYTE*>(value.c_str()),
                                  static_cast<win::DWORD>((value.size() + 1) * 2)),
              0);
    win::RegCloseKey(key);
    std::u16string path;
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path), win::S_OK);
    // The stored value ends in a backslash and the answer does not. The folder did not have to
    // exist beforehand; the next check shows that the query created it.
    EXPECT_EQ(utf8(path), "C:\\Shared\\Data");
    EXPECT_TRUE(std::filesystem::is_directory(machineFolder() / "drive_c" / "Shared" / "Data"));
}

TEST_F(KnownFolders, AFolderTheRegistryDoesNotHoldFails) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE,
                                 std::u16string(win::shell::kMachineShellFoldersKey).c_str(), 0,
                                 win::KEY_ALL_ACCESS, &key),
              0);
    // With the value gone the query has to fail with E_FAIL. The registry is the source of the
    // path, and no built-in default takes its place.
    ASSERT_EQ(win::RegDeleteValueW(key, u"Common AppData"), 0);
    win::RegCloseKey(key);
    std::u16string path;
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path), win::E_FAIL);
    EXPECT_EQ(path, u"<null>");
    win::WCHAR buffer[win::MAX_PATH] = {u'x'};
    EXPECT_EQ(win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, 0, buffer),
              win::E_FAIL);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(KnownFolders, RefuseWhatTheyDoNotKnow) {
    const win::KNOWNFOLDERID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    std::u16string path;
    EXPECT_EQ(known(unknown, path), win::E_INVALIDARG);
    EXPECT_EQ(path, u"<null>");
    // The id is valid in this and the next call, so the refusal is due to the flag 0x1 and then to
    // the non-null token. KF_FLAG_CREATE, tried afterwards, is accepted.
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path, 0x1), win::E_INVALIDARG);
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path, 0, reinterpret_cast<win::HANDLE>(4)),
              win::E_INVALIDARG);
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path, win::KF_FLAG_CREATE), win::S_OK);
    EXPECT_EQ(win::SHGetKnownFolderPath(win::FOLDERID_ProgramData, 0, nullptr, nullptr),
              win::E_INVALIDARG);
    win::WCHAR buffer[win::MAX_PATH] = {u'x'};
    EXPECT_EQ(win::SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, buffer), win::E_INVALIDARG);
    EXPECT_EQ(buffer[0], u'\0');
    // The last number before the buffer chooses the current path, 0, or the default path, 1. Only
    // the current one is supported, so a valid folder is still refused.
    EXPECT_EQ(win::SHGetFolderPathW(nullptr, win::CSIDL_WINDOWS, nullptr, 1, buffer),
              win::E_INVALIDARG);
}

TEST_F(KnownFolders, AnInjectedFailureComesBackAsItsHresult) {
    // The failure lasts as long as this object, so it must be a named variable. Win32 error 5
    // wrapped as an HRESULT is 0x80070005, which is E_ACCESSDENIED.
    const win::machine::ScopedFailure failure("SHGetKnownFolderPath", win::ERROR_ACCESS_DENIED);
    std::u16string path;
    EXPECT_EQ(known(win::FOLDERID_ProgramData, path), win::E_ACCESSDENIED);
    EXPECT_EQ(path, u"<null>");
}

TEST_F(KnownFolders, ServiceAccountsHaveTheirProfilesBeneathWindows) {
    EXPECT_EQ(utf8(win::shell::profileFolderOf(u"S-1-5-18")),
              "C:\\Windows\\System32\\config\\systemprofile");
    EXPECT_EQ(utf8(win::shell::profileFolderOf(u"S-1-5-19")),
              "C:\\Windows\\ServiceProfiles\\LocalService");
    EXPECT_EQ(utf8(win::shell::profileFolderOf(u"S-1-5-20")),
              "C:\\Windows\\ServiceProfiles\\NetworkService");
    // The SID of an ordinary user gives an empty string here, so a caller must treat empty as no
    // answer and not as a path.
    EXPECT_EQ(win::shell::profileFolderOf(u"S-1-5-21-1-2-3-1001"), u"");
}

TEST(TaskMemory, GivesBlocksOfTheirOwnAndTakesNull) {
    // A request for zero bytes must still give a real block. Both are held at the same time
    // because an allocator may hand out a freed address again, which would make the comparison
    // meaningless.
    void* empty = win::CoTaskMemAlloc(0);
    void* other = win::CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, other);
    win::CoTaskMemFree(empty);
    win::CoTaskMemFree(other);
    win::CoTaskMemFree(nullptr);
}

} // namespace
