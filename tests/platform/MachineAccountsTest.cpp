/*
 * Checks that each emulated machine has a SID of its own, kept in a file in its folder, and that
 * Linux user ids map to account SIDs built on it. The fixture supplies a fresh folder, so the
 * first request in a test creates the SID and later ones must give the same value.
 */
#include "platform/security/MachineAccounts.h"
#include "platform/security/ThreadIdentity.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

using win::MachineAccounts;

// Narrows unit by unit, which loses nothing because a SID text is plain ASCII.
std::string narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

class MachineAccountsTest : public corvane::testing::FreshMachineTest {};

TEST_F(MachineAccountsTest, TheMachineSidIsMadeOnceAndKeptInTheMachineFolder) {
    const std::string sid = narrow(MachineAccounts::machineSidText());
    EXPECT_TRUE(std::regex_match(sid, std::regex("S-1-5-21-[0-9]+-[0-9]+-[0-9]+"))) << sid;
    EXPECT_EQ(narrow(MachineAccounts::machineSidText()), sid);
    std::ifstream file(machineFolder() / "machine-sid");
    std::string stored;
    std::getline(file, stored);
    EXPECT_EQ(stored, sid);
}

TEST_F(MachineAccountsTest, AnotherMachineHasAnotherSid) {
    const std::u16string first = MachineAccounts::machineSidText();
    // While this object lives, a different folder stands for the machine, so the next call makes a
    // new SID.
    const corvane::testing::ScopedMachineFolder other;
    EXPECT_NE(MachineAccounts::machineSidText(), first);
}

TEST_F(MachineAccountsTest, ProcessesCreatingTheSidAtOnceAgreeOnOne) {
    constexpr int kChildren = 8;
    pid_t children[kChildren];
    for (pid_t& child : children) {
        // This test has not asked for the SID before forking, so no child inherits a finished
        // value and all eight compete to create it.
        child = ::fork();
        if (child == 0) {
            // The child has to leave through _exit, as returning would run the remaining tests a
            // second time in the copied process.
            const std::u16string sid = MachineAccounts::machineSidText();
            ::_exit(sid.empty() ? 1 : 0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::u16string agreed = MachineAccounts::machineSidText();
    std::ifstream file(machineFolder() / "machine-sid");
    std::string stored;
    std::getline(file, stored);
    EXPECT_EQ(stored, narrow(agreed));
}

TEST_F(MachineAccountsTest, LinuxAccountsMapToRelativeIds) {
    // Root gets 500, which is the built-in Administrator on Windows.
    EXPECT_EQ(MachineAccounts::relativeIdOfUid(0), 500u);
    EXPECT_EQ(MachineAccounts::relativeIdOfUid(1000), 2000u);
    const std::u16string machine = MachineAccounts::machineSidText();
    EXPECT_EQ(MachineAccounts::userSidTextOfUid(0), machine + u"-500");
    EXPECT_EQ(win::ThreadIdentity::currentUserSidText(),
              MachineAccounts::userSidTextOfUid(static_cast<std::uint32_t>(::geteuid())));
}

} // namespace
