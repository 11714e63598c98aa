/*
 * Lets an outside harness time the driver's user interface through the registry. The recording
 * members check under the lock whether automation is on and then write, or return false when it is
 * off. The checks made during initialisation read the registry and set a flag when they find
 * automation on; the closing members look at that flag alone. BuildAtLoad must run before the
 * members that take the lock, and RecordAndDeleteAtUnload after all of them.
 */
#include "diagnostics/TestAutomationSupport.h"

#include "platform/desktop/Windows.h"
#include "platform/kernel/TickCount.h"
#include "platform/registry/Registry.h"
#include "printing/Printer.h"
#include "system/registry/RegistryKey.h"
#include "text/CriticalResource.h"

#include <string>

namespace {

constexpr const char16_t* kBaseKey = u"Software\\Kelvo\\PrinterDriver\\V6.0";
constexpr const char16_t* kBuildTypeKey = u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType";
constexpr const char16_t* kPerformanceDataKey =
    u"Software\\Kelvo\\PrinterDriver\\V6.0\\PerformanceData";

void writeDword(const char16_t* name, win::DWORD value) {
    RegistryKey::WriteOneRegistryDword(win::HKEY_CURRENT_USER, CXString(kPerformanceDataKey),
                                       CXString(name), value);
}

void writeString(const char16_t* key, const CXString& name, const CXString& value) {
    RegistryKey::WriteOneRegistryString(win::HKEY_CURRENT_USER, CXString(key), name, value);
}

// The window's text, sized from its length plus one; "null" when there is
// no window or no text.
CXString captionOf(win::HWND window) {
    if (window == nullptr) {
        return CXString(u"null");
    }
    const int length = win::GetWindowTextLengthW(window);
    if (length <= 0) {
        return CXString(u"null");
    }
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    // The text can change after its length was read, so the number of characters copied decides
    // the result, not length; a text that has grown is cut to fit.
    const int copied = win::GetWindowTextW(window, text.data(), length + 1);
    return copied > 0 ? CXString(text.c_str(), copied) : CXString(u"null");
}

} // namespace

bool TestAutomationSupport::m_sfIsTestAutomationEnabled = false;
constinit CriticalResource
    TestAutomationSupport::m_soTestAutomationCriticalResource(CriticalResource::kBuiltAtLoad);

void TestAutomationSupport::BuildAtLoad() noexcept {
    m_soTestAutomationCriticalResource.BuildAtLoad();
}

void TestAutomationSupport::RecordAndDeleteAtUnload() noexcept {
    // The recording takes the lock, so the lock can be deleted only afterwards. An exception
    // leaving this noexcept function would call std::terminate.
    try {
        RecordTickCountForClosedDriverUiIfAutomationEnabled();
    } catch (...) {
        // Nothing may leave the unload path; the record is lost.
    }
    m_soTestAutomationCriticalResource.DeleteAtUnload();
}

bool TestAutomationSupport::IsTestAutomationEnabledWhenInitializingDriver() {
    return IsEnabledWhenInitializingDriver();
}

bool TestAutomationSupport::IsEnabledWhenInitializingDriver() {
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    const win::DWORD automation = RegistryKey::ReadOneRegistryDword(
        win::HKEY_CURRENT_USER, CXString(kBaseKey), CXString(u"Automation"), 0);
    // The flag is set here and never cleared, while the answer follows the fresh value. If
    // Automation is 1 at one check and 0 at the next, the second returns false but
    // IsEnabledWhenClosingUi still returns true.
    if (automation != 0) {
        m_sfIsTestAutomationEnabled = true;
    }
    return automation != 0;
}

bool TestAutomationSupport::IsTestAutomationEnabledWhenClosingUi() {
    return IsEnabledWhenClosingUi();
}

bool TestAutomationSupport::IsEnabledWhenClosingUi() {
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    return m_sfIsTestAutomationEnabled;
}

bool TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(
    const CXString& printerName) {
    // Held across both check and write; the check takes the same lock again, which works only
    // because the lock is recursive.
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    if (!IsEnabledWhenInitializingDriver()) {
        return false;
    }
    writeString(kBuildTypeKey, printerName, CXString(u"FREE"));
    return true;
}

bool TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(
    win::HANDLE printer) {
    CXString name;
    // A null handle stops here before GetPrinterName is called; leaving also skips the check that
    // could set the remembered flag.
    if (printer == nullptr || !Printer::GetPrinterName(printer, name) || name.IsEmpty()) {
        return false;
    }
    return RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(name);
}

bool TestAutomationSupport::RecordPerformanceDataWhenDriverUiRequestedIfAutomationEnabled() {
    // Taken first so that waiting for the lock and reading the registry do not shift the time
    // recorded. The 32-bit count wraps after about 49.7 days, so differences must be unsigned:
    // requested at 4294967290 and opened at 10 gives 16 ms.
    const win::DWORD now = win::GetTickCount();
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    if (!IsEnabledWhenInitializingDriver()) {
        return false;
    }
    writeDword(u"DriverUIRequestedTickCount", now);
    return true;
}

bool TestAutomationSupport::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(
    win::HWND window, const CXString& owningProcess) {
    const win::DWORD now = win::GetTickCount();
    // Reading the caption of a window of this process sends that window a message, so doing it
    // under the lock could deadlock if the window's thread were waiting for the lock.
    const CXString caption = captionOf(window);
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    if (!IsEnabledWhenInitializingDriver()) {
        return false;
    }
    writeDword(u"DriverUIOpenedTickCount", now);
    writeString(kPerformanceDataKey, CXString(u"DriverUIOwningProcess"), owningProcess);
    writeString(kPerformanceDataKey, CXString(u"DriverUIWindowCaption"), caption);
    return true;
}

bool TestAutomationSupport::RecordTickCountForClosedDriverUiIfAutomationEnabled() {
    const win::DWORD now = win::GetTickCount();
    const CriticalResource::Lock held(m_soTestAutomationCriticalResource);
    if (!m_sfIsTestAutomationEnabled) {
        return false;
    }
    writeDword(u"DriverUIClosedTickCount", now);
    return true;
}
