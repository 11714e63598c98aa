#include "platform/registry/RegistrySeed.h"

#include "platform/kernel/ComputerName.h"
#include "platform/machine/EmulatedMachineFacts.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/registry/RegistryText.h"
#include "platform/shell/ShellFolderFacts.h"

#include <string>
#include <vector>

namespace win::registry {
namespace {

std::u16string decimal(DWORD value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// A REG_SZ value's bytes: the units and one NUL unit, low byte first.
std::string textBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

class Seeder {
public:
    Seeder(RegistryStore& store, KeyId hive) : store_(store), hive_(hive) {}

    DWORD open(std::u16string_view path) {
        std::vector<std::u16string_view> components;
        splitKeyPath(path, components);
        bool created = false;
        return store_.createPath(hive_, components, false, key_, created);
    }
    DWORD text(std::u16string_view name, std::u16string_view value) {
        const std::string bytes = textBytes(value);
        return store_.writeValue(key_, name, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
    }
    DWORD dword(std::u16string_view name, DWORD value) {
        const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                               static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
        return store_.writeValue(key_, name, REG_DWORD, bytes, 4);
    }

private:
    RegistryStore& store_;
    KeyId hive_;
    KeyId key_ = 0;
};

DWORD seedVersion(Seeder& seeder) {
    namespace facts = EmulatedMachineFacts;
    const std::u16string build = decimal(facts::kBuildNumber);
    DWORD error = seeder.open(kCurrentVersionKey);
    for (const auto& [name, value] :
         {std::pair<std::u16string_view, std::u16string_view>{u"CurrentBuildNumber", build},
          {u"CurrentBuild", build},
          {u"CurrentVersion", u"6.3"},
          {u"DisplayVersion", u"22H2"},
          {u"ProductName", u"Windows 10 Pro"},
          {u"EditionID", u"Professional"},
          {u"InstallationType", u"Client"}}) {
        error = error != 0 ? error : seeder.text(name, value);
    }
    error = error != 0 ? error : seeder.dword(u"CurrentMajorVersionNumber", facts::kMajorVersion);
    return error != 0 ? error : seeder.dword(u"CurrentMinorVersionNumber", facts::kMinorVersion);
}

// The machine's known folders (ShellFolderFacts.h).
DWORD seedMachineFolders(Seeder& seeder) {
    DWORD error = seeder.open(shell::kMachineShellFoldersKey);
    error =
        error != 0 ? error : seeder.text(shell::kCommonAppDataValue, shell::kDefaultProgramData);
    error = error != 0 ? error : seeder.open(kCurrentVersionKey);
    error = error != 0 ? error : seeder.text(shell::kSystemRootValue, shell::kDefaultSystemRoot);
    error = error != 0 ? error : seeder.open(shell::kWindowsCurrentVersionKey);
    return error != 0 ? error : seeder.text(shell::kProgramFilesValue, shell::kDefaultProgramFiles);
}

// The user's known folders beneath the profile of the hive's user; a SID that
// is no account of the machine has no profile and gets none.
DWORD seedUserFolders(Seeder& seeder, std::u16string_view sid) {
    const std::u16string profile = shell::profileFolderOf(sid);
    if (profile.empty()) {
        return 0;
    }
    DWORD error = seeder.open(shell::kUserShellFoldersKey);
    error = error != 0 ? error : seeder.text(shell::kAppDataValue, profile + u"\\AppData\\Roaming");
    error =
        error != 0 ? error : seeder.text(shell::kLocalAppDataValue, profile + u"\\AppData\\Local");
    return error != 0 ? error : seeder.text(shell::kPersonalValue, profile + u"\\Documents");
}

} // namespace

DWORD seedMachineFacts(RegistryStore& store) {
    Seeder seeder(store, kMachineHive);
    DWORD error = seedVersion(seeder);
    error = error != 0 ? error : seedMachineFolders(seeder);
    error = error != 0 ? error : seeder.open(kCodePageKey);
    error = error != 0 ? error : seeder.text(u"ACP", decimal(EmulatedMachineFacts::kAnsiCodePage));
    error = error != 0 ? error : seeder.text(u"OEMCP", u"437");
    DWORD hostError = 0;
    const std::u16string computer = hostNetBiosName(hostError);
    if (error == 0 && !computer.empty()) {
        error = seeder.open(kComputerNameKey);
        error = error != 0 ? error : seeder.text(u"ComputerName", computer);
    }
    return error;
}

DWORD seedUserFacts(RegistryStore& store, KeyId hive, std::u16string_view sid) {
    Seeder seeder(store, hive);
    DWORD error = seeder.open(kInternationalKey);
    error = error != 0 ? error : seeder.text(u"LocaleName", EmulatedMachineFacts::kUserLocaleName);
    return error != 0 ? error : seedUserFolders(seeder, sid);
}

} // namespace win::registry
