// Named mutexes and events made without security attributes get their
// creator's default descriptor, so another account cannot open them by any
// path; and an object made with a descriptor is never seen without it, not
// even by an opener racing its creation.
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/DescriptorBytes.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/SddlDecoder.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using machine::ScopedThreadIdentity;

// Two different Linux user ids, so that one standard user can be refused what the other made.
constexpr std::uint32_t kStandardUser = 4242;
constexpr std::uint32_t kOtherStandardUser = 4343;

// One kind of named object, by its create and open functions.
struct NamedKind {
    const char* label;
    // Both kinds are brought to one signature, so the tests can loop over them. The mutex starts
    // unowned, and the event is manual reset and not signalled.
    std::function<HANDLE(const SECURITY_ATTRIBUTES*, LPCWSTR)> create;
    std::function<HANDLE(DWORD, LPCWSTR)> open;
    DWORD allAccess;
};

const NamedKind kKinds[] = {
    {"mutex", [](const SECURITY_ATTRIBUTES* a, LPCWSTR n) { return CreateMutexW(a, FALSE, n); },
     [](DWORD access, LPCWSTR n) { return OpenMutexW(access, FALSE, n); }, MUTEX_ALL_ACCESS},
    {"event",
     [](const SECURITY_ATTRIBUTES* a, LPCWSTR n) { return CreateEventW(a, TRUE, FALSE, n); },
     [](DWORD access, LPCWSTR n) { return OpenEventW(access, FALSE, n); }, EVENT_ALL_ACCESS},
};

// Who creates the object and who, a standard user, is refused it.
struct Accounts {
    const char* label;
    // Functions, not identities: the thread takes on the account when one is called and drops it
    // when the returned object leaves its scope.
    std::function<ScopedThreadIdentity()> creator;
    std::function<ScopedThreadIdentity()> refused;
};

const Accounts kAccounts[] = {
    {"SYSTEM's object, a standard user", [] { return ScopedThreadIdentity::asSystem(); },
     [] { return ScopedThreadIdentity::asLinuxUser(kStandardUser); }},
    {"a standard user's object, another standard user",
     [] { return ScopedThreadIdentity::asLinuxUser(kStandardUser); },
     [] { return ScopedThreadIdentity::asLinuxUser(kOtherStandardUser); }},
};

class NamedObjectDefaultSecurityTest : public corvane::testing::FreshMachineTest {};

TEST_F(NamedObjectDefaultSecurityTest, AnObjectMadeWithoutAttributesIsRefusedToOtherAccounts) {
    // There are two ways to give no descriptor, a null attributes pointer and attributes whose
    // descriptor is null. Both must lead to the default one, so each is tried with every kind and
    // pair of accounts, eight objects in all.
    const SECURITY_ATTRIBUTES noDescriptor{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    for (const NamedKind& kind : kKinds) {
        for (const Accounts& accounts : kAccounts) {
            for (const SECURITY_ATTRIBUTES* attributes :
                 {static_cast<const SECURITY_ATTRIBUTES*>(nullptr), &noDescriptor}) {
                SCOPED_TRACE(std::string(kind.label) + ", " + accounts.label +
                             (attributes == nullptr ? ", no attributes" : ", no descriptor"));
                // The name is the same in every round. That works because closing the last handle
                // ends the object, so the next round creates a new one with its own descriptor.
                const char16_t* name = u"Global\\corvane-default-security";
                // Declared outside the creator's scope: the handle stays open after the identity
                // is dropped, and the object must still exist when the other account tries it.
                HANDLE created = nullptr;
                {
                    const ScopedThreadIdentity creator = accounts.creator();
                    created = kind.create(attributes, name);
                    ASSERT_NE(created, nullptr);
                    // The creator itself opens it again.
                    HANDLE again = kind.open(kind.allAccess, name);
                    EXPECT_NE(again, nullptr);
                    CloseHandle(again);
                }
                {
                    const ScopedThreadIdentity refused = accounts.refused();
                    // SYNCHRONIZE alone is tried as well, since a descriptor that held back full
                    // access but let others wait would still let them in.
                    for (const DWORD access : {kind.allAccess, DWORD{SYNCHRONIZE}}) {
                        // Cleared first, so that an error left by an earlier call cannot pass for
                        // this one's.
                        SetLastError(ERROR_SUCCESS);
                        EXPECT_EQ(kind.open(access, name), nullptr) << "open for " << access;
                        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "open for " << access;
                    }
                    SetLastError(ERROR_SUCCESS);
                    // Creating a name that exists opens the object, so this path has to make the
                    // same access check as the open functions.
                    EXPECT_EQ(kind.create(nullptr, name), nullptr) << "create of the name";
                    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "create of the name";
                }
                {
                    // An administrator is granted it by the default DACL.
                    HANDLE administrator = kind.open(kind.allAccess, name);
                    EXPECT_NE(administrator, nullptr);
                    CloseHandle(administrator);
                }
                // Closed only after all three accounts have tried; the name would otherwise be
                // free, and the refused account's create would succeed.
                CloseHandle(created);
            }
        }
    }
}

TEST_F(NamedObjectDefaultSecurityTest, TheDefaultDescriptorIsTheCreatorsAndCanBeRead) {
    HANDLE created = nullptr;
    {
        const ScopedThreadIdentity creator = ScopedThreadIdentity::asLinuxUser(kStandardUser);
        // Created as the standard user but read below under the test's own identity, so the owner
        // found must come from the creation and not from the reader.
        created = CreateEventW(nullptr, TRUE, FALSE, u"read-default");
    }
    ASSERT_NE(created, nullptr);
    DWORD needed = 0;
    // The call without a buffer fails but reports the bytes needed, which size the buffer for the
    // second call.
    EXPECT_FALSE(GetKernelObjectSecurity(
        created, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, 0, &needed));
    std::vector<BYTE> bytes(needed);
    ASSERT_TRUE(GetKernelObjectSecurity(created,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        bytes.data(), needed, &needed));
    const std::optional<DescriptorModel> model =
        DescriptorBytes::parseSelfRelative(bytes.data(), bytes.size());
    ASSERT_TRUE(model.has_value());
    const std::u16string user = MachineAccounts::userSidTextOfUid(kStandardUser);
    ASSERT_TRUE(model->owner.has_value());
    EXPECT_EQ(model->owner->text(), user);
    ASSERT_TRUE(model->daclPresent && model->dacl.has_value());
    std::vector<std::u16string> trustees;
    // Each entry must allow, and must carry GENERIC_ALL as it stands, not mapped to the rights of
    // an event.
    for (const AceRecord& entry : model->dacl->entries) {
        EXPECT_EQ(entry.type(), ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(entry.mask(), GENERIC_ALL);
        trustees.push_back(entry.sid().text());
    }
    // Compared as a list, so order and number matter: SYSTEM, the Administrators group, then the
    // creating user. One more trustee would fail the test.
    EXPECT_EQ(trustees, (std::vector<std::u16string>{u"S-1-5-18", u"S-1-5-32-544", user}));
    CloseHandle(created);
}

// A standard user opens the name as fast as it can while SYSTEM creates and
// closes the object again and again: not one open may succeed, whether the
// object is made with a descriptor or with the default one.
TEST_F(NamedObjectDefaultSecurityTest, AnOpenerRacingTheCreationNeverGetsIn) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The text grants everything to SYSTEM and names nobody else, so the standard user is refused
    // by the lack of an entry. The call allocates the descriptor; LocalFree returns it at the end,
    // after the last creation that uses it.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(A;;GA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
    const SECURITY_ATTRIBUTES restricted{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    for (const NamedKind& kind : kKinds) {
        for (const SECURITY_ATTRIBUTES* attributes :
             {&restricted, static_cast<const SECURITY_ATTRIBUTES*>(nullptr)}) {
            SCOPED_TRACE(std::string(kind.label) +
                         (attributes == nullptr ? ", default security" : ", descriptor"));
            const char16_t* name = u"Global\\corvane-racing-creation";
            std::atomic<bool> done{false};
            std::atomic<int> opened{0};
            std::atomic<int> attempts{0};
            std::thread opener([&] {
                // Taken inside the opener, because an identity belongs to the thread that takes
                // it.
                const ScopedThreadIdentity user = ScopedThreadIdentity::asLinuxUser(kStandardUser);
                while (!done.load()) {
                    if (HANDLE handle = kind.open(SYNCHRONIZE, name)) {
                        opened.fetch_add(1);
                        CloseHandle(handle);
                    }
                    // Counts refused tries and tries that found no object as well, so the creating
                    // loop can tell that the opener is really running.
                    attempts.fetch_add(1);
                }
            });
            {
                const ScopedThreadIdentity system = ScopedThreadIdentity::asSystem();
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                // Lasts at least 300 ms and until the opener has made 100 tries. Time alone could
                // run out before a slowly started thread had tried once, and the test would then
                // prove nothing.
                while (std::chrono::steady_clock::now() < end || attempts.load() < 100) {
                    HANDLE created = kind.create(attributes, name);
                    ASSERT_NE(created, nullptr);
                    // Closing the only handle ends the object, so the next round opens the window
                    // between creation and protection again.
                    CloseHandle(created);
                }
            }
            // Must come before the join, as the opener loops until it sees this flag.
            done.store(true);
            opener.join();
            EXPECT_EQ(opened.load(), 0);
        }
    }
    LocalFree(static_cast<HLOCAL>(descriptor));
}

} // namespace
