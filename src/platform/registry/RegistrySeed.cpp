/*
 * Writes the default facts of the emulated machine into a new machine hive or user hive. A Seeder
 * remembers one current key: open selects or creates it, and the text and dword calls that follow
 * write there, so their order matters. Each function carries the first error along in a variable
 * and skips the steps after it. Nothing is undone here after a failure; that is left to the
 * transaction around the call.
 */
#include "platform/registry/RegistrySeed.h"

#include "platform/kernel/ComputerName.h"
#include "platform/machine/EmulatedMachineFacts.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/registry/RegistryText.h"
#include "platform/shell/ShellFolderFacts.h"

#include <random>
#include <string>
#include <vector>

namespace win::registry {
namespace {

std::u16string decimal(DWORD value) {
    // std::to_string yields ASCII digits and perhaps a sign, so widening char by char already
    // gives correct UTF-16.
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// A REG_SZ value's bytes: the units and one NUL unit, low byte first.
std::string textBytes(std::u16string_view text) {
    // Built unit by unit so that the layout does not depend on the host's byte order. The text "A"
    // (0x0041) becomes 41 00 00 00, and an empty text becomes the two zero bytes of the NUL.
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

// Writes into one hive through key_, which is 0 until the first open succeeds. A failed open
// leaves key_ at the previous key, so callers have to stop on its error or the next values would
// land in the wrong place.
class Seeder {
public:
    Seeder(RegistryStore& store, KeyId hive) : store_(store), hive_(hive) {}

    DWORD open(std::u16string_view path) {
        std::vector<std::u16string_view> components;
        splitKeyPath(path, components);
        bool created = false;
        // Existing keys are opened, not replaced, so a path may be opened again to return to it.
        // Passing false makes new keys lasting ones, which dropVolatileKeys does not select.
        return store_.createPath(hive_, components, false, key_, created);
    }
    DWORD text(std::u16string_view name, std::u16string_view value) {
        const std::string bytes = textBytes(value);
        return store_.writeValue(key_, name, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
    }
    DWORD dword(std::u16string_view name, DWORD value) {
        // Low byte first, independent of the host: 0x00010002 is stored as 02 00 01 00.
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
    // The pairs in the loop hold only views, so this string needs a name and a lifetime beyond the
    // loop.
    const std::u16string build = decimal(facts::kBuildNumber);
    DWORD error = seeder.open(kCurrentVersionKey);
    for (const auto& [name, value] :
         {std::pair<std::u16string_view, std::u16string_view>{u"CurrentBuildNumber", build},
          {u"CurrentBuild", build},
          {u"CurrentVersion", u"6.3"},
          {u"DisplayVersion", u"22H2"},
          {u"ReleaseId", u"2009"},
          {u"ProductName", facts::kProductName},
          {u"EditionID", u"Professional"},
          {u"InstallationType", u"Client"}}) {
        // Once error is set, the remaining turns do nothing and the first error is what comes
        // back.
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
    // seedVersion has already made this key; opening it again only moves the seeder's target there
    // for the next value.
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

// A product UUID of the machine's own, in the upper-case form WMI gives it,
// for when the host's DMI data cannot be read.
std::u16string randomProductUuid() {
    std::random_device source;
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string uuid;
    for (int i = 0; i < 32; ++i) {
        // The dashes go in before digits 8, 12, 16 and 20, counted from 0, which gives groups of
        // 8-4-4-4-12 and 36 characters in all.
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            uuid.push_back(u'-');
        }
        // The low four bits give an index from 0 to 15, one for each hexadecimal digit.
        uuid.push_back(kDigits[source() & 0xF]);
    }
    return uuid;
}

// The rest of the emulated Windows record (machine/WindowsVersion.h): where
// Windows keeps the product type and processor, and what it derives.
DWORD seedProduct(Seeder& seeder) {
    namespace facts = EmulatedMachineFacts;
    DWORD error = seeder.open(kProductOptionsKey);
    error = error != 0 ? error : seeder.text(u"ProductType", u"WinNT");
    error = error != 0 ? error : seeder.open(kEnvironmentKey);
    error = error != 0 ? error : seeder.text(u"PROCESSOR_ARCHITECTURE", u"AMD64");
    error = error != 0 ? error : seeder.open(kEmulatedWindowsKey);
    error = error != 0 ? error
                       : seeder.text(u"DeclaredCompatibility",
                                     decimal(facts::kDeclaredMajorVersion) + u"." +
                                         decimal(facts::kDeclaredMinorVersion));
    error = error != 0 ? error : seeder.dword(u"SuiteMask", facts::kSuiteMask);
    // Drawn anew on each call, yet constant for a store: afterSchema seeds a store only as long as
    // its mark is absent.
    error = error != 0 ? error : seeder.text(u"ProductUuid", randomProductUuid());
    return error != 0 ? error : seeder.text(u"ProductSerial", u"0");
}

} // namespace

DWORD seedMachineFacts(RegistryStore& store) {
    Seeder seeder(store, kMachineHive);
    DWORD error = seedVersion(seeder);
    error = error != 0 ? error : seedProduct(seeder);
    error = error != 0 ? error : seedMachineFolders(seeder);
    error = error != 0 ? error : seeder.open(kCodePageKey);
    error = error != 0 ? error : seeder.text(u"ACP", decimal(EmulatedMachineFacts::kAnsiCodePage));
    error = error != 0 ? error : seeder.text(u"OEMCP", u"437");
    DWORD hostError = 0;
    const std::u16string computer = hostNetBiosName(hostError);
    // The computer name is optional. When the host yields none, the key is left out and seeding
    // still succeeds; hostError is not consulted.
    if (error == 0 && !computer.empty()) {
        error = seeder.open(kComputerNameKey);
        error = error != 0 ? error : seeder.text(u"ComputerName", computer);
    }
    return error;
}

// The hive's row has to exist before this call, as the new keys refer to it as their parent;
// userHive inserts it first, within the same transaction.
DWORD seedUserFacts(RegistryStore& store, KeyId hive, std::u16string_view sid) {
    Seeder seeder(store, hive);
    DWORD error = seeder.open(kInternationalKey);
    error = error != 0 ? error : seeder.text(u"LocaleName", EmulatedMachineFacts::kUserLocaleName);
    // High contrast available but off (HCF_HIGHCONTRASTON clear), a theme active.
    error = error != 0 ? error : seeder.open(kHighContrastKey);
    // The text is decimal: 126 is 0x7E, whose lowest bit, HCF_HIGHCONTRASTON, is 0.
    error = error != 0 ? error : seeder.text(u"Flags", u"126");
    error = error != 0 ? error : seeder.open(kThemeManagerKey);
    error = error != 0 ? error : seeder.text(u"ThemeActive", u"1");
    return error != 0 ? error : seedUserFolders(seeder, sid);
}

} // namespace win::registry
