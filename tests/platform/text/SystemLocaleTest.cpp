// The system locale: the identifier the machine's registry keeps, by name.
#include "platform/text/SystemLocale.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/text/LocaleInformation.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

class SystemLocale : public corvane::testing::FreshMachineTest {
protected:
    // Creates the key if it is missing and replaces the stored identifier. It returns void because
    // the fatal assertions inside need that.
    static void storeLocale(const std::u16string& identifier) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        // The registry counts bytes, terminator included: eight digits take (8 + 1) * 2 = 18.
        ASSERT_EQ(RegSetValueExW(key, u"", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(identifier.c_str()),
                                 static_cast<DWORD>((identifier.size() + 1) * 2)),
                  0);
        RegCloseKey(key);
    }
    static std::u16string name() {
        WCHAR buffer[LOCALE_NAME_MAX_LENGTH];
        const int written = GetSystemDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
        // The count includes the terminator, so one less is copied.
        return written > 0 ? std::u16string(buffer, static_cast<std::size_t>(written - 1))
                           : u"<failed>";
    }
};

TEST_F(SystemLocale, IsTheRegistrysLocaleElseEnUs) {
    // Must run before the first storeLocale, as it checks the answer with nothing stored by this
    // test.
    EXPECT_EQ(name(), u"en-US");
    // The text is read as hexadecimal, so 00000407 is German. Text that is no number, or a number
    // without a usable locale, falls back to en-US and is not an error.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"00000407", u"de-DE"}, {u"00000409", u"en-US"}, {u"0000FFFF", u"en-US"},
        {u"not hex", u"en-US"},  {u"00000800", u"en-US"}, {u"", u"en-US"},
    };
    for (const auto& [stored, expected] : cases) {
        storeLocale(stored);
        EXPECT_EQ(name(), expected) << std::string(stored.begin(), stored.end());
    }
}

TEST_F(SystemLocale, ASmallBufferFails) {
    // Exactly the size of "en-US" with its terminator. Room for 5 therefore fails by one unit, and
    // room for 6 just succeeds.
    WCHAR buffer[6];
    SetLastError(0);
    EXPECT_EQ(GetSystemDefaultLocaleName(buffer, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size would be enough, so it is the null buffer that makes this fail.
    EXPECT_EQ(GetSystemDefaultLocaleName(nullptr, 6), 0);
    EXPECT_EQ(GetSystemDefaultLocaleName(buffer, 6), 6);
}

} // namespace
