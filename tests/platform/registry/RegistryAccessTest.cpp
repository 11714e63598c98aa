// Deleting and copying registry keys, from the side of a standard user: each
// key removed needs DELETE, each key a copy reads needs KEY_READ, whatever
// handle the call starts from; a refusal changes nothing.
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/SecurityAttributes.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/SddlDecoder.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace win;

// Runs registry deletes and copies under a plain user's identity and compares both the answer and
// the state left behind. Each case starts from a freshly built set of keys, some open to the user
// and some reserved for SYSTEM. The caller's identity covers only the operation itself. Afterwards
// the keys are inspected as SYSTEM, so that a missing right cannot be mistaken for a missing key.
// The two numbers are the Linux user ids of the hive's owner and of a second user with no claim to
// it.
constexpr std::uint32_t kUser = 4242;
constexpr std::uint32_t kStranger = 4343;

enum class Operation { Delete, DeleteTree, Copy };

// One row of the table: who calls what, on which key, and the answer expected. The expected answer
// also fixes the state checked afterwards.
struct Case {
    const char* name;
    Operation operation;
    std::uint32_t caller;
    HKEY root;
    // "{user}" stands for the user's SID; with viaHandle the call starts from
    // a handle the caller opened (KEY_READ) on the parent of the last part.
    std::u16string path;
    bool viaHandle;
    LONG expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RegistryAccess : public corvane::testing::FreshMachineTest,
                       public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // The hive is addressed by this SID under HKEY_USERS, because the setup does not run as
        // the user whose HKEY_CURRENT_USER it is.
        userSid_ = MachineAccounts::userSidTextOfUid(kUser);
        // Made as root (an administrator): a machine key users may read, and
        // keys of the user's hive, one of them only SYSTEM may touch.
        create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Machine\\Leaf");
        create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Source\\Plain", nullptr, true);
        // Placed beside a readable key under the same parent, so a copy of Source meets both a
        // permitted and a forbidden sub-key.
        create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Source\\Secret", kSystemOnly, true);
        create(HKEY_USERS, hive(u"Software\\Own\\Open"));
        create(HKEY_USERS, hive(u"Software\\Own\\Locked"), kSystemOnly);
        create(HKEY_USERS, hive(u"Software\\Other\\Inner"));
        // Left empty, so anything found here after a copy must have been put there by it.
        create(HKEY_USERS, hive(u"Software\\Copy"));
    }

    std::u16string hive(std::u16string_view path) const {
        return userSid_ + u"\\" + std::u16string(path);
    }
    // Cases are built before a user's SID is known, so they carry a placeholder. Its 6 characters
    // are replaced once, and a path without it comes back unchanged.
    std::u16string resolved(std::u16string path) const {
        if (const auto at = path.find(u"{user}"); at != std::u16string::npos) {
            path.replace(at, 6, userSid_);
        }
        return path;
    }

    // Creates the key with the given security, or with the default one when no text is given. The
    // fatal checks end only this function, not the setup that called it, so a failed creation is
    // reported while the later keys are still tried.
    static void create(HKEY root, const std::u16string& path, const char16_t* sddl = nullptr,
                       bool withValue = false) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (sddl != nullptr) {
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                             &descriptor, nullptr));
        }
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        // A key only SYSTEM may touch is made by SYSTEM.
        std::optional<machine::ScopedThreadIdentity> system;
        if (sddl != nullptr) {
            system.emplace(machine::ScopedThreadIdentity::asSystem());
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  descriptor != nullptr ? &attributes : nullptr, &key, nullptr),
                  0)
            << std::string(path.begin(), path.end());
        if (withValue) {
            const DWORD value = 7;
            ASSERT_EQ(
                RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                0);
        }
        RegCloseKey(key);
        // The conversion allocates the descriptor and leaves it to the caller to free. Without a
        // security text it is still null.
        LocalFree(static_cast<HLOCAL>(descriptor));
    }

    // Whether the key exists, asked as SYSTEM.
    static bool exists(HKEY root, const std::u16string& path) {
        // SYSTEM can open the locked keys too, so a refusal is not taken for absence.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        HKEY key = nullptr;
        const LONG answer = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
        RegCloseKey(key);
        return answer == 0;
    }

    // The copy's destination, the caller's own key, as SYSTEM sees it: sub-keys
    // and values.
    DWORD copiedEntries() const {
        const auto system = machine::ScopedThreadIdentity::asSystem();
        HKEY key = nullptr;
        // HKEY_CURRENT_USER depends on the thread's identity, which is SYSTEM at this point, so
        // the user's key is reached through its SID instead.
        EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, hive(u"Software\\Copy").c_str(), 0, KEY_READ, &key), 0);
        DWORD subKeys = 0;
        DWORD values = 0;
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr),
                  0);
        RegCloseKey(key);
        // Either kind of entry proves that something was copied. Plain holds one value and no
        // sub-keys, so copying it gives 1.
        return subKeys + values;
    }

    std::u16string userSid_;
    // A protected access list that inherits nothing from its parent. Its only entry gives SYSTEM
    // full access and passes on to sub-keys.
    static constexpr const char16_t* kSystemOnly = u"D:P(A;CI;KA;;;SY)";
};

// Must be called while the caller's identity is in force, since each open, delete and copy here is
// judged by it. Returns 0 or the first error met.
LONG run(const Case& c, HKEY root, const std::u16string& path) {
    HKEY start = root;
    std::u16string rest = path;
    if (c.viaHandle) {
        // For SOFTWARE\Kelvo\Machine\Leaf the handle is opened on SOFTWARE\Kelvo\Machine and the
        // operation is given Leaf. That handle carries KEY_READ only, so the cases show whether
        // rights are judged on the target key rather than on the handle.
        const auto split = path.rfind(u'\\');
        const std::u16string parent = path.substr(0, split);
        rest = path.substr(split + 1);
        if (const LONG opened = RegOpenKeyExW(root, parent.c_str(), 0, KEY_READ, &start);
            opened != 0) {
            return opened;
        }
    }
    LONG answer = 0;
    switch (c.operation) {
    case Operation::Delete:
        answer = RegDeleteKeyW(start, rest.c_str());
        break;
    case Operation::DeleteTree:
        answer = SHDeleteKeyW(start, rest.c_str());
        break;
    case Operation::Copy: {
        HKEY destination = nullptr;
        answer =
            RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Copy", 0, KEY_ALL_ACCESS, &destination);
        // An error from opening the destination is kept and the copy is not attempted, so it
        // cannot run with a null destination.
        answer = answer != 0 ? answer : SHCopyKeyW(start, rest.c_str(), destination, 0);
        RegCloseKey(destination);
        break;
    }
    }
    // Only a handle opened here is closed. The predefined root is not ours to close.
    if (start != root) {
        RegCloseKey(start);
    }
    return answer;
}

TEST_P(RegistryAccess, TheCallerGetsWhatItsRightsAllowAndARefusalChangesNothing) {
    const Case& c = GetParam();
    const std::u16string path = resolved(c.path);
    LONG answer = 0;
    {
        // The block ends the impersonation before anything is checked.
        const auto caller = machine::ScopedThreadIdentity::asLinuxUser(c.caller);
        answer = run(c, c.root, path);
    }
    EXPECT_EQ(answer, c.expected);
    if (c.operation == Operation::Copy) {
        // A refused copy must leave the destination empty, even when part of the source was
        // readable. For Source that means Plain must not have arrived before Secret was refused.
        EXPECT_EQ(copiedEntries() != 0, c.expected == 0);
    } else {
        // Outside the impersonation HKEY_CURRENT_USER would no longer mean the caller's hive, so
        // the key is looked up by its full path under HKEY_USERS.
        const HKEY root = c.root == HKEY_CURRENT_USER ? HKEY_USERS : c.root;
        const std::u16string full = c.root == HKEY_CURRENT_USER ? hive(path) : path;
        // After a refusal the key must still be there, and after a success it must be gone.
        EXPECT_EQ(exists(root, full), c.expected != 0);
    }
}

// The registry calls answer with a signed LONG, so the constant is converted once for the table.
constexpr LONG kDenied = static_cast<LONG>(ERROR_ACCESS_DENIED);

// Several cases come in pairs, from the root and through a handle, and expect the same answer both
// ways. The user's own tree is refused because of one SYSTEM-only sub-key, although the rest is
// the user's to delete. The names become part of the test names, so they must be unique and
// contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    DeleteAndCopy, RegistryAccess,
    ::testing::Values(Case{"OwnKey", Operation::Delete, kUser, HKEY_CURRENT_USER,
                           u"Software\\Own\\Open", false, 0},
                      Case{"MachineKey", Operation::Delete, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Machine\\Leaf", false, kDenied},
                      Case{"MachineKeyViaHandle", Operation::Delete, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Machine\\Leaf", true, kDenied},
                      Case{"MachineTree", Operation::DeleteTree, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Machine", false, kDenied},
                      Case{"MachineTreeViaHandle", Operation::DeleteTree, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Machine", true, kDenied},
                      Case{"OwnTreeWithASystemSubKey", Operation::DeleteTree, kUser,
                           HKEY_CURRENT_USER, u"Software\\Own", false, kDenied},
                      Case{"AnotherUsersKey", Operation::Delete, kStranger, HKEY_USERS,
                           u"{user}\\Software\\Other\\Inner", false, kDenied},
                      Case{"AnotherUsersTree", Operation::DeleteTree, kStranger, HKEY_USERS,
                           u"{user}\\Software\\Other", false, kDenied},
                      Case{"CopyOfReadableKeys", Operation::Copy, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Source\\Plain", false, 0},
                      Case{"CopyWithASystemSubKey", Operation::Copy, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Source", false, kDenied},
                      Case{"CopyOfASystemKey", Operation::Copy, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Source\\Secret", false, kDenied},
                      Case{"CopyOfASystemKeyViaHandle", Operation::Copy, kUser, HKEY_LOCAL_MACHINE,
                           u"SOFTWARE\\Kelvo\\Source\\Secret", true, kDenied}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
