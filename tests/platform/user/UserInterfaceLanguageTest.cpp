/*
 * Checks that GetUserDefaultUILanguage answers 0x0409 on a fresh machine, follows the language set
 * for the current user, and is moved neither by the locale nor by a choice made under another
 * identity.
 */
#include "platform/text/UserInterfaceLanguage.h"
#include "platform/machine/MachineLocale.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/machine/UiLanguageControl.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

namespace {

class UserInterfaceLanguageTest : public corvane::testing::FreshMachineTest {};

TEST_F(UserInterfaceLanguageTest, TheInstalledLanguageUntilTheUserChoosesAnother) {
    EXPECT_EQ(win::GetUserDefaultUILanguage(), 0x0409);
    ASSERT_TRUE(win::machine::setUserDefaultUILanguage(0x1404));
    EXPECT_EQ(win::GetUserDefaultUILanguage(), 0x1404);
    // Zero withdraws the choice, so the answer falls back from 0x1404 to 0x0409.
    ASSERT_TRUE(win::machine::setUserDefaultUILanguage(0));
    EXPECT_EQ(win::GetUserDefaultUILanguage(), 0x0409);
}

TEST_F(UserInterfaceLanguageTest, IsIndependentOfTheLocaleAndKeptPerUser) {
    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE"));
    EXPECT_EQ(win::GetUserDefaultUILanguage(), 0x0409);
    ASSERT_TRUE(win::machine::setUserDefaultUILanguage(0x0407));
    // The thread acts as SYSTEM until this guard goes, so the 0x0407 chosen under the former
    // identity does not show.
    const auto system = win::machine::ScopedThreadIdentity::asSystem();
    EXPECT_EQ(win::GetUserDefaultUILanguage(), 0x0409);
}

} // namespace
