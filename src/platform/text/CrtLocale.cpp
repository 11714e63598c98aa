/*
 * Keeps one locale choice per runtime category and answers from these choices what setlocale, the
 * time formatting and the case mapping ask. The choices exist only between the load and unload
 * calls, and a single mutex guards both their lifetime and their contents. A request is first
 * resolved to a locale name and a runtime-style name, then stored in the chosen categories.
 * Readers copy the locale name out under the lock and use the copy.
 */
#include "platform/text/CrtLocale.h"

#include "platform/text/LocaleInformation.h"
#include "text/memory/ExplicitLifetime.h"

#include <array>
#include <mutex>
#include <optional>

namespace win {
namespace {

// Slot 0 exists so that category numbers index directly; setlocale writes and reads only slots 1
// to 5.
constexpr int kCategoryCount = 6; // CRT_LC_ALL plus five categories
constexpr const char* kCategoryNames[kCategoryCount] = {
    "", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};

// A locale the runtime can be set to: "C", or one the machine knows.
struct CrtLocaleChoice {
    std::u16string localeName; // empty for "C"
    std::string runtimeName;   // "C" or "English_United States.1252"
};

std::u16string fact(const std::u16string& locale, LCTYPE type) {
    WCHAR buffer[LOCALE_NAME_MAX_LENGTH * 2];
    const int written =
        GetLocaleInfoEx(locale.c_str(), type, buffer, sizeof buffer / sizeof *buffer);
    // The count returned by GetLocaleInfoEx includes the closing null, hence the -1. A failed
    // query returns 0 and yields an empty text.
    return written > 0 ? std::u16string(buffer, static_cast<std::size_t>(written - 1))
                       : std::u16string();
}

std::string ascii(const std::u16string& text) {
    std::string result;
    for (char16_t ch : text) {
        result += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return result;
}

std::u16string widenAscii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

bool knownLocale(const std::u16string& locale) {
    // With a null buffer and size 0 the call only reports the length needed, which is above 0 for
    // a locale it knows.
    return !locale.empty() && GetLocaleInfoEx(locale.c_str(), LOCALE_SNAME, nullptr, 0) > 0;
}

// Stores the name as the system spells it, not as the caller typed it, and joins language, country
// and code page into the runtime name, such as "English_United States.1252".
CrtLocaleChoice choiceFor(const std::u16string& locale) {
    return {fact(locale, LOCALE_SNAME), ascii(fact(locale, LOCALE_SENGLISHLANGUAGENAME)) + "_" +
                                            ascii(fact(locale, LOCALE_SENGLISHCOUNTRYNAME)) + "." +
                                            ascii(fact(locale, LOCALE_IDEFAULTANSICODEPAGE))};
}

CrtLocaleChoice classicChoice() {
    return {u"", "C"};
}

std::optional<CrtLocaleChoice> resolve(const std::string& requested) {
    if (requested == "C") {
        return classicChoice();
    }
    if (requested.empty()) {
        WCHAR name[LOCALE_NAME_MAX_LENGTH];
        if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) {
            return std::nullopt;
        }
        return choiceFor(name);
    }
    const std::u16string asName = widenAscii(requested);
    if (knownLocale(asName)) {
        return choiceFor(asName);
    }
    return std::nullopt;
}

// The categories are built by the library's load-order place and destroyed
// there at unload, never by static construction; outside that time they read
// as "C" and cannot be changed.
using Categories = std::array<CrtLocaleChoice, kCategoryCount>;
// Constant initialization makes the mutex and the empty storage usable before any dynamic
// initializer has run.
constinit std::mutex gLocaleMutex;
constinit ExplicitLifetime<Categories> gCategoriesStorage;
// Holds a copy per thread, so a returned pointer is not disturbed by another thread's setlocale or
// by the destruction of the categories.
thread_local std::string tReturnedName;

std::string nameOfCategory(const Categories& categories, int category) {
    if (category != CRT_LC_ALL) {
        return categories[category].runtimeName;
    }
    bool allSame = true;
    // Category 1 is the reference, so the comparison starts at 2. Runtime names are compared, not
    // locale names.
    for (int c = 2; c < kCategoryCount; ++c) {
        allSame = allSame && categories[c].runtimeName == categories[1].runtimeName;
    }
    if (allSame) {
        return categories[1].runtimeName;
    }
    // When the categories differ, all five are listed: with only LC_TIME changed the text starts
    // "LC_COLLATE=C;LC_CTYPE=C;" and ends in "LC_TIME=English_United States.1252".
    std::string composite;
    for (int c = 1; c < kCategoryCount; ++c) {
        composite +=
            std::string(c == 1 ? "" : ";") + kCategoryNames[c] + "=" + categories[c].runtimeName;
    }
    return composite;
}

} // namespace

const char* setlocale(int category, const char* locale) noexcept {
    if (category < CRT_LC_ALL || category >= kCategoryCount) {
        return nullptr;
    }
    try {
        // Held until the name is built, so the returned text describes the state this call left.
        // It is taken inside the try because an exception leaving a noexcept function would end
        // the process.
        std::lock_guard<std::mutex> lock(gLocaleMutex);
        if (!gCategoriesStorage.isBuilt()) {
            return nullptr;
        }
        Categories& categories = gCategoriesStorage.get();
        if (locale != nullptr) {
            // Resolved before the loop, so an unknown locale returns before any category is
            // written.
            const std::optional<CrtLocaleChoice> choice = resolve(locale);
            if (!choice) {
                return nullptr;
            }
            for (int c = 1; c < kCategoryCount; ++c) {
                if (category == CRT_LC_ALL || category == c) {
                    categories[c] = *choice;
                }
            }
        }
        tReturnedName = nameOfCategory(categories, category);
        return tReturnedName.c_str();
    } catch (...) {
        return nullptr; // out of memory: nothing changed
    }
}

std::u16string currentCrtCtypeLocaleName() {
    std::lock_guard<std::mutex> lock(gLocaleMutex);
    // The copy is made while the lock is still held. Storage that is not built gives the same
    // answer as "C".
    return gCategoriesStorage.isBuilt() ? gCategoriesStorage.get()[CRT_LC_CTYPE].localeName
                                        : std::u16string();
}

CrtTimeTexts currentCrtTimeTexts() {
    std::u16string locale;
    {
        // The lock covers only the copy of the name; the many queries below then run without it,
        // all for the same locale even if another thread changes LC_TIME meanwhile.
        std::lock_guard<std::mutex> lock(gLocaleMutex);
        if (gCategoriesStorage.isBuilt()) {
            locale = gCategoriesStorage.get()[CRT_LC_TIME].localeName;
        }
    }
    // The "C" locale has the invariant names and the runtime's fixed pictures.
    const std::u16string& source = locale;
    CrtTimeTexts texts;
    for (int day = 0; day < 7; ++day) {
        // Windows numbers its day names from Monday, while the result starts on Sunday: day 0
        // gives (0 + 6) % 7 = 6, the seventh name, and day 1 gives 0, Monday.
        const LCTYPE mondayBased = static_cast<LCTYPE>((day + 6) % 7);
        texts.dayNames[day] = fact(source, LOCALE_SDAYNAME1 + mondayBased);
        texts.abbreviatedDayNames[day] = fact(source, LOCALE_SABBREVDAYNAME1 + mondayBased);
    }
    for (int month = 0; month < 12; ++month) {
        texts.monthNames[month] = fact(source, LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month));
        texts.abbreviatedMonthNames[month] =
            fact(source, LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(month));
    }
    if (locale.empty()) {
        texts.am = u"AM";
        texts.pm = u"PM";
        texts.shortDatePicture = u"MM/dd/yy";
        texts.longDatePicture = u"dddd, MMMM dd, yyyy";
        texts.timePicture = u"HH:mm:ss";
    } else {
        // The day-half texts may be empty, as in locales that use only the 24-hour clock.
        texts.am = fact(source, LOCALE_S1159);
        texts.pm = fact(source, LOCALE_S2359);
        texts.shortDatePicture = fact(source, LOCALE_SSHORTDATE);
        texts.longDatePicture = fact(source, LOCALE_SLONGDATE);
        texts.timePicture = fact(source, LOCALE_STIMEFORMAT);
    }
    return texts;
}

void buildCrtLocaleAtLoad() {
    const std::lock_guard<std::mutex> lock(gLocaleMutex);
    // A repeated call keeps the choices already made instead of setting them back to "C".
    if (!gCategoriesStorage.isBuilt()) {
        gCategoriesStorage.construct(Categories{classicChoice(), classicChoice(), classicChoice(),
                                                classicChoice(), classicChoice(), classicChoice()});
    }
}

void destroyCrtLocaleAtUnload() noexcept {
    // Waits for a call that is still using the categories before they are destroyed.
    const std::lock_guard<std::mutex> lock(gLocaleMutex);
    gCategoriesStorage.destroy();
}

} // namespace win
