// The default-printer refresh for every interactive user: counted per
// explorer.exe process whose user's default is the printer, each user's
// default left as it was, nothing done without a printer that runs one of
// Windows' built-in drivers.
#include "platform/machine/Machine.h"
#include "platform/spooler/Printers.h"
#include "support/DefaultPrinterName.h"
#include "support/ExplorerOfUser.h"
#include "support/FreshMachine.h"
#include "system/processes/XProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace win;
using corvane::testing::ExplorerOfUser;

// Linux accounts that no other test starts shell processes for, one set per
// test, so the explorer.exe processes of tests running beside one another
// never match.
constexpr std::uint32_t kGamesUid = 5;
constexpr std::uint32_t kManUid = 6;
constexpr std::uint32_t kLpUid = 7;
constexpr std::uint32_t kMailUid = 8;
constexpr std::uint32_t kNewsUid = 9;

std::u16string defaultPrinterOf(std::uint32_t uid) {
    const auto identity = machine::ScopedThreadIdentity::asLinuxUser(uid);
    return corvane::testing::defaultPrinterName();
}

void setDefaultPrinterOf(std::uint32_t uid, const char16_t* printer) {
    const auto identity = machine::ScopedThreadIdentity::asLinuxUser(uid);
    ASSERT_TRUE(SetDefaultPrinterW(printer));
}

class DefaultPrinterRefresh : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Contoso PCL6", u"USB001"}), 0u);
        ASSERT_EQ(machine::addLocalPrinter({u"Other", u"Contoso PS", u"USB002"}), 0u);
        setDefaultPrinterOf(kGamesUid, u"Office");
        setDefaultPrinterOf(kManUid, u"Other");
    }
    static void addBuiltInPrinter() {
        ASSERT_EQ(machine::addLocalPrinter({u"PDF", u"Microsoft Print To PDF", u"PORTPROMPT:"}),
                  0u);
    }
};

TEST_F(DefaultPrinterRefresh, WithoutABuiltInPrinterNothingIsDone) {
    const ExplorerOfUser lp(kLpUid);
    ASSERT_TRUE(lp.running());
    setDefaultPrinterOf(kLpUid, u"Office");
    EXPECT_EQ(ForceUpdateofDefaultPrinterForAllInteractiveUsers(u"Office"), 0u);
    EXPECT_EQ(defaultPrinterOf(kLpUid), u"Office");
    EXPECT_EQ(defaultPrinterOf(kGamesUid), u"Office");
}

TEST_F(DefaultPrinterRefresh, OnlyTheUsersWhoseDefaultIsThePrinterAreCounted) {
    addBuiltInPrinter();
    const ExplorerOfUser games(kGamesUid);
    const ExplorerOfUser man(kManUid);
    ASSERT_TRUE(games.running() && man.running());

    EXPECT_EQ(ForceUpdateofDefaultPrinterForAllInteractiveUsers(u"Office"), 1u);
    // The refresh passes through the built-in printer and comes back.
    EXPECT_EQ(defaultPrinterOf(kGamesUid), u"Office");
    EXPECT_EQ(defaultPrinterOf(kManUid), u"Other");

    // The comparison is exact. (A null name is not tried here: it matches
    // every user without a default, which the shell processes of tests
    // running beside this one are.)
    EXPECT_EQ(ForceUpdateofDefaultPrinterForAllInteractiveUsers(u"office"), 0u);
    EXPECT_EQ(defaultPrinterOf(kGamesUid), u"Office");
}

TEST_F(DefaultPrinterRefresh, ACallerWhoImpersonatesComparesItsOwnDefaultForEveryExplorer) {
    addBuiltInPrinter();
    const ExplorerOfUser mail(kMailUid);
    const ExplorerOfUser news(kNewsUid);
    ASSERT_TRUE(mail.running() && news.running());
    {
        // A service impersonating: only its own default is looked at.
        const auto identity = machine::ScopedThreadIdentity::asSystem();
        ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
        // The shell processes of tests running beside this one count too, so
        // only the two of this test are certain.
        EXPECT_GE(ForceUpdateofDefaultPrinterForAllInteractiveUsers(u"Office"), 2u);
    }
    EXPECT_EQ(defaultPrinterOf(kGamesUid), u"Office");
    EXPECT_EQ(defaultPrinterOf(kManUid), u"Other");
}

} // namespace
