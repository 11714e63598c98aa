/*
 * Checks the facts GetLocaleInfoEx gives about a locale, its rules for buffers, and the switching
 * of the emulated machine's user locale. That locale is state outside the tests, and they count on
 * finding en-US there, so a test that changes it does so through ScopedUserLocale, which restores
 * the default when its scope ends.
 */
#include "platform/text/LocaleInformation.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/MachineLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string fact(const win::WCHAR* locale, win::LCTYPE type) {
    win::WCHAR buffer[100];
    const int written = win::GetLocaleInfoEx(locale, type, buffer, 100);
    // The count returned includes the closing NUL, hence the minus one. The marker for a failure
    // cannot be confused with a fact that is empty.
    return written > 0 ? std::u16string(buffer, static_cast<std::size_t>(written - 1))
                       : u"<failed>";
}

// Puts the emulated machine's user locale back to its default.
struct ScopedUserLocale {
    explicit ScopedUserLocale(const win::WCHAR* name) {
        EXPECT_EQ(win::machine::setUserDefaultLocale(name), win::TRUE);
    }
    ~ScopedUserLocale() { win::machine::setUserDefaultLocale(nullptr); }
};

} // namespace

TEST(LocaleInformation, UserDefaultIsEnUsUntilTheMachineIsChanged) {
    struct Case {
        win::LCTYPE type;
        std::u16string enUs;
        std::u16string deDe;
    };
    // Month names have consecutive numbers, so January's plus 2 is March. The last entry shows
    // that LOCALE_NOUSEROVERRIDE may be combined with a type and leaves the answer the same.
    const std::vector<Case> cases = {
        {win::LOCALE_SDECIMAL, u".", u","},
        {win::LOCALE_STHOUSAND, u",", u"."},
        {win::LOCALE_SNEGATIVESIGN, u"-", u"-"},
        {win::LOCALE_SNAME, u"en-US", u"de-DE"},
        {win::LOCALE_SSHORTDATE, u"M/d/yyyy", u"dd.MM.yyyy"},
        {win::LOCALE_SDAYNAME1, u"Monday", u"Montag"},
        {win::LOCALE_SABBREVMONTHNAME1 + 2, u"Mar", u"M\u00e4r"},
        {win::LOCALE_SDECIMAL | win::LOCALE_NOUSEROVERRIDE, u".", u","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(fact(win::LOCALE_NAME_USER_DEFAULT, c.type), c.enUs);
        // The name is passed in lower case, while the LOCALE_SNAME entry expects de-DE: the lookup
        // ignores case and the answer has the usual spelling.
        EXPECT_EQ(fact(u"de-de", c.type), c.deDe);
    }

    ScopedUserLocale german(u"de-DE");
    EXPECT_EQ(fact(win::LOCALE_NAME_USER_DEFAULT, win::LOCALE_SDECIMAL), u",");
    win::WCHAR name[win::LOCALE_NAME_MAX_LENGTH];
    // Six counts the five characters of de-DE and the NUL.
    EXPECT_EQ(win::GetUserDefaultLocaleName(name, win::LOCALE_NAME_MAX_LENGTH), 6);
    EXPECT_EQ(std::u16string(name), u"de-DE");
}

TEST(LocaleInformation, UnknownLocalesAreNotSelectable) {
    EXPECT_EQ(win::machine::setUserDefaultLocale(u"xx-XX"), win::FALSE);
    // The invariant locale is refused as a user default just like an unknown name, and the next
    // check shows that neither attempt changed the setting.
    EXPECT_EQ(win::machine::setUserDefaultLocale(win::LOCALE_NAME_INVARIANT), win::FALSE);
    EXPECT_EQ(fact(win::LOCALE_NAME_USER_DEFAULT, win::LOCALE_SNAME), u"en-US");
}

TEST(LocaleInformation, FollowsTheWindowsBufferProtocol) {
    struct Case {
        const win::WCHAR* locale;
        win::LCTYPE type;
        int cch;
        int expected;
        win::DWORD error; // when expected is 0
    };
    // A size of 0 only asks for the length needed, which is 6 for en-US with its NUL. A buffer of
    // 5 is therefore one short, and one of 6 just fits.
    const std::vector<Case> cases = {
        {u"en-US", win::LOCALE_SNAME, 0, 6, 0},
        {u"en-US", win::LOCALE_SNAME, 5, 0, win::ERROR_INSUFFICIENT_BUFFER},
        {u"en-US", win::LOCALE_SNAME, 6, 6, 0},
        {u"xx-XX", win::LOCALE_SNAME, 10, 0, win::ERROR_INVALID_PARAMETER},
        {u"en-US", 0x7777, 10, 0, win::ERROR_INVALID_FLAGS},
        {u"en-US", win::LOCALE_SNAME, -1, 0, win::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " cch " + std::to_string(c.cch));
        win::WCHAR buffer[10] = {};
        win::SetLastError(0);
        EXPECT_EQ(win::GetLocaleInfoEx(c.locale, c.type, c.cch == 0 ? nullptr : buffer, c.cch),
                  c.expected);
        // The last error says something only after a failure, so it is not compared for the
        // successful rows.
        if (c.expected == 0) {
            EXPECT_EQ(win::GetLastError(), c.error);
        }
    }
    // The table's last row left ERROR_INVALID_PARAMETER behind, so the error found here was set by
    // this call.
    win::WCHAR small[3];
    EXPECT_EQ(win::GetUserDefaultLocaleName(small, 3), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}
