// OperatingSystem: the enumeration texts, locale conventions, accessibility,
// theme and computer name.
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/desktop/SystemParameters.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/SystemDirectories.h"
#include "platform/text/LocaleInformation.h"
#include "system/os/OperatingSystem.h"

#include <array>
#include <string>
#include <utility>

namespace {

using OsType = OperatingSystem::OperatingSystemType;

// Searched by value, so the order is free, but the size must match the number of rows: with too
// few rows the rest would be filled with null texts.
constexpr std::array<std::pair<OsType, const char*>, 20> kOsTexts = {{
    {OperatingSystem::OSUnknown, "Unknown"},
    {OperatingSystem::OSWin2000, "Win2000"},
    {OperatingSystem::OSWinXP32, "WinXP32"},
    {OperatingSystem::OSWinXP64, "WinXP64"},
    {OperatingSystem::OSWinServer2003_32, "WinServer2003_32"},
    {OperatingSystem::OSWinServer2003_64, "WinServer2003_64"},
    {OperatingSystem::OSVista32, "Vista32"},
    {OperatingSystem::OSVista64, "Vista64"},
    {OperatingSystem::OSWin7_32, "Win7_32"},
    {OperatingSystem::OSWin7_64, "Win7_64"},
    {OperatingSystem::OSWinServer2008_32, "WinServer2008_32"},
    {OperatingSystem::OSWinServer2008_64, "WinServer2008_64"},
    {OperatingSystem::OSWin8_32, "Win8_32"},
    {OperatingSystem::OSWin8_64, "Win8_64"},
    {OperatingSystem::OSWinServer2012_32, "WinServer2012_32"},
    {OperatingSystem::OSWinServer2012_64, "WinServer2012_64"},
    {OperatingSystem::OSWin8Pt1_32, "Win8Pt1_32"},
    {OperatingSystem::OSWin8Pt1_64, "Win8Pt1_64"},
    {OperatingSystem::OSNewer, "Newer"},
    {OperatingSystem::OSOther, "Other"},
}};

// The leading decimal digits of a locale fact, as the runtime's wide
// text-to-number conversion reads them.
unsigned long leadingNumber(const win::WCHAR* text) {
    unsigned long value = 0;
    // The limit admits at most nine digits after any leading zeros: 99999999 may still take one
    // more and become 999999999, which fits 32 bits. "49" gives 49, "12a" gives 12, and a text
    // without a leading digit gives 0.
    for (; *text >= u'0' && *text <= u'9' && value < 100000000; ++text) {
        value = value * 10 + static_cast<unsigned long>(*text - u'0');
    }
    return value;
}

// Country 1, 52 or 501 answers yes, 49 no. 0, the result for a text without digits, also counts as
// yes.
bool isEnglishPaperCountry(unsigned long country) {
    return country <= 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
}

using IsThemeActiveFunction = win::BOOL() noexcept;

// The theme service of the system folder's uxtheme.dll, loaded by its full
// path for the one question and freed again. A missing file fails the load,
// which answers as no theme; the emulated system modules have no file behind
// them, so the load itself is the test that the module is there.
bool themeServiceSaysActive() {
    win::WCHAR folder[win::MAX_PATH] = {};
    const win::UINT length = win::GetSystemDirectoryW(folder, win::MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer holds
    // no usable path.
    if (length == 0 || length >= win::MAX_PATH) {
        return false;
    }
    const std::u16string path = std::u16string(folder, length) + u"\\UxTheme.dll";
    const win::HMODULE module = win::LoadLibraryW(path.c_str());
    if (module == nullptr) {
        return false;
    }
    auto* const isThemeActive =
        win::procAs<IsThemeActiveFunction>(win::GetProcAddress(module, "IsThemeActive"));
    // Asked before FreeLibrary, since the function's code may be unmapped afterwards. A missing
    // export answers as no theme.
    const bool active = isThemeActive != nullptr && isThemeActive() != win::FALSE;
    win::FreeLibrary(module);
    return active;
}

} // namespace

CXString OperatingSystem::GetOSEnumAsString(OperatingSystemType type) {
    // OSUnknown asks for the running system, so "Unknown" comes back only when GetCurrentOS itself
    // answers OSUnknown.
    const OperatingSystemType named = type == OSUnknown ? GetCurrentOS() : type;
    for (const auto& [value, text] : kOsTexts) {
        if (value == named) {
            return CXString(text);
        }
    }
    return CXString("Other");
}

bool OperatingSystem::IsOSSupported(CXString list, bool listedMeansSupported,
                                    OperatingSystemType type) {
    const CXString text = GetOSEnumAsString(type);
    // A plain search within the list, so the separator does not matter: OSWin7_64 is found in
    // "Win7_64,Win8_64". In an empty list nothing is found, and the answer is the opposite of
    // listedMeansSupported.
    const bool listed = list.Find(static_cast<const win::WCHAR*>(text)) >= 0;
    return listedMeansSupported ? listed : !listed;
}

bool OperatingSystem::UseEnglishPaperSizes() {
    // Relaxed order is enough: threads that meet here at once each work out the answer and store
    // it, and no other data is published with it.
    if (m_eEnglishPaperSizes.load(std::memory_order_relaxed) == TriUnknown) {
        // A failed read leaves "1", the United States.
        win::WCHAR country[7] = {u'1', u'\0'};
        win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_ICOUNTRY, country, 7);
        m_eEnglishPaperSizes.store(isEnglishPaperCountry(leadingNumber(country)) ? TriYes : TriNo,
                                   std::memory_order_relaxed);
    }
    return m_eEnglishPaperSizes.load(std::memory_order_relaxed) == TriYes;
}

bool OperatingSystem::IsMetricCountry() {
    if (m_metricCountry == TriUnknown) {
        win::WCHAR measure[3] = {};
        win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_IMEASURE, measure, 3);
        // "0" stands for the metric system. A failed read leaves the buffer empty, which also
        // reads as 0 and so counts as metric.
        m_metricCountry = leadingNumber(measure) == 0 ? TriYes : TriNo;
    }
    return m_metricCountry == TriYes;
}

bool OperatingSystem::IsHighContrastAccessibilityEnabled() {
    if (m_highContrast == TriUnknown) {
        win::HIGHCONTRASTW record{};
        // The call checks this size and fails without it; a failure counts as high contrast off.
        record.cbSize = sizeof record;
        const bool on = win::SystemParametersInfoW(win::SPI_GETHIGHCONTRAST, sizeof record, &record,
                                                   0) != win::FALSE &&
                        (record.dwFlags & win::HCF_HIGHCONTRASTON) != 0;
        m_highContrast = on ? TriYes : TriNo;
    }
    return m_highContrast == TriYes;
}

bool OperatingSystem::IsUiThemeEnabled() {
    if (m_uiTheme == TriUnknown) {
        // Stored before the attempt, so an exception leaves a definite "no" and later calls do not
        // load the library again.
        m_uiTheme = TriNo;
        try {
            if (themeServiceSaysActive()) {
                m_uiTheme = TriYes;
            }
        } catch (...) {
            DebugContextReference location(__FILE__, __LINE__, "OperatingSystem::IsUiThemeEnabled",
                                           KC_UTILDLL);
            reportAndProcessCurrentException(location);
        }
    }
    return m_uiTheme == TriYes;
}

CXString OperatingSystem::GetFullComputerName() {
    constexpr win::DWORD kCapacity = 32767;
    std::u16string name(kCapacity, u'\0');
    win::DWORD size = kCapacity;
    // Asks for the NetBIOS name, not the DNS one. size goes in as the capacity and comes back as
    // the length without the terminator; name itself keeps its full capacity, so the result must
    // be cut to size.
    if (!win::GetComputerNameExW(win::ComputerNameNetBIOS, name.data(), &size)) {
        return CXString();
    }
    return CXString(name.data(), static_cast<int>(size));
}
