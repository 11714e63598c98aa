/*
 * Names the running Windows in three passes, each of which may overwrite the one before: version
 * tests, then the version record for 6.x servers, then the caption that WMI reports. The caption
 * comes from GetWMIData, which enters COM, connects, runs one query and hands each object to
 * collectObject. Scope objects own the COM thread entry, the interfaces and the texts, so an early
 * return or an exception unwinds them in reverse order. The version tests at the end only forward
 * to OperatingSystem, and no state is kept between calls.
 */
#include "system/os/OperatingSystemBasicInfo.h"

#include "errors/CPComException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/Wbem.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemVersion.h"
#include "system/os/OperatingSystem.h"

#include <string_view>

namespace {

// A COM text owned for one scope. Allocation failure is the one COM error
// this class lets through.
class OwnedBstr {
public:
    explicit OwnedBstr(const char16_t* text) : text_(win::SysAllocString(text)) {
        if (text_ == nullptr) {
            throw CPComException("Could not allocate a COM text.", win::GetLastError(),
                                 DebugContextReference(__FILE__, __LINE__,
                                                       "OperatingSystemBasicInfo::GetWMIData",
                                                       KC_UTILDLL),
                                 win::E_OUTOFMEMORY);
        }
    }
    ~OwnedBstr() { win::SysFreeString(text_); }
    // A copy would free the same text twice.
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;

    win::BSTR get() const noexcept { return text_; }

private:
    win::BSTR text_;
};

// One reference to an interface, released at the end of the scope.
template <class Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        // Still null when the call that should have filled it failed.
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    // Gives out the raw slot without releasing what is in it, so fill each Held once.
    Interface** put() noexcept { return &pointer_; }
    void** putVoid() noexcept { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// Balances a successful CoInitializeEx.
class ComThreadScope {
public:
    ComThreadScope() : result_(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED)) {}
    ~ComThreadScope() {
        // S_FALSE, for a thread that had already entered COM, counts as success and needs its own
        // CoUninitialize. A refused entry, as on a multithreaded-apartment thread, must not be
        // balanced.
        if (win::SUCCEEDED(result_)) {
            win::CoUninitialize();
        }
    }
    ComThreadScope(const ComThreadScope&) = delete;
    ComThreadScope& operator=(const ComThreadScope&) = delete;

    bool entered() const noexcept { return win::SUCCEEDED(result_); }

private:
    win::HRESULT result_;
};

// Only a text property yields its text. A failed read, a null or a value of another type, such as
// a number, gives an empty string, so the caller still gets one result per name.
std::u16string propertyText(win::IWbemClassObject& object, const std::u16string& name) {
    win::VARIANT value;
    // Makes the VariantClear below valid even when Get fails and writes nothing.
    win::VariantInit(&value);
    std::u16string text;
    if (win::SUCCEEDED(object.Get(name.c_str(), 0, &value, nullptr, nullptr)) &&
        value.vt == win::VT_BSTR && value.bstrVal != nullptr) {
        // The length comes from the BSTR itself, so embedded null characters survive. The copy has
        // to be made before VariantClear frees the text.
        text.assign(value.bstrVal, win::SysStringLen(value.bstrVal));
    }
    win::VariantClear(&value);
    return text;
}

// For properties with the texts "a", "b", "c", the filter "b" appends "b" and "c", the filter "a"
// appends all three, and "x" appends nothing. Without a filter each object adds exactly one entry
// per name, empty ones included, so entries can be matched to names by position.
void collectObject(win::IWbemClassObject& object, const std::vector<std::u16string>& names,
                   const std::u16string& filterValue, std::vector<std::u16string>& values) {
    // Local to the call, so a match in one object does not open the next one.
    bool takeRest = false;
    for (const std::u16string& name : names) {
        std::u16string text = propertyText(object, name);
        if (filterValue.empty()) {
            values.push_back(std::move(text));
        } else if (text == filterValue) {
            takeRest = true;
            values.push_back(std::move(text));
        } else if (takeRest) {
            values.push_back(std::move(text));
        }
    }
}

// Newest first: an "OrLater" test also holds for later systems, so asking for Win7 before Win8
// would name both "Win7".
std::u16string versionBasedName() {
    if (OperatingSystem::IsOsVersionWin11()) {
        return u"Win11";
    }
    if (OperatingSystem::IsOsVersionWin10()) {
        return u"Win10";
    }
    if (OperatingSystem::IsOsVersionWin8Pt1OrLater()) {
        return u"Win81";
    }
    if (OperatingSystem::IsOsVersionWin8OrLater()) {
        return u"Win8";
    }
    if (OperatingSystem::IsOsVersionWin7OrLater()) {
        return u"Win7";
    }
    return u"Unknown";
}

// The 6.x servers, as the version record the host process sees names them.
void correctForServer(std::u16string& name) {
    win::OSVERSIONINFOEXW record{};
    // GetVersionExW reads the size to learn which record it got and fails without it.
    record.dwOSVersionInfoSize = sizeof record;
    if (!win::GetVersionExW(&record) || record.dwMajorVersion != 6 ||
        record.wProductType == win::VER_NT_WORKSTATION) {
        return;
    }
    // Minor versions 0 and 1 give the 2008 name, 2 and 3 the 2012 name; a higher one leaves the
    // name as it was.
    if (record.dwMinorVersion <= 1) {
        name = u"WinServer2008";
    } else if (record.dwMinorVersion <= 3) {
        name = u"WinServer2012";
    }
}

// The servers the version numbers cannot tell apart, by the system's caption.
void correctByCaption(std::u16string& name) {
    std::vector<std::u16string> captions;
    // One property and no filter give one text per object, so a size of 1 means exactly one system
    // object answered. In every other case the name from the earlier passes stands.
    if (!OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", {u"Caption"}, captions,
                                              u"") ||
        captions.size() != 1) {
        return;
    }
    const std::u16string_view caption = captions.front();
    // Searched for as a part, because the caption has more around it, as in "Microsoft Windows
    // Server 2019 Standard".
    if (caption.find(u"Windows Server 2016") != std::u16string_view::npos) {
        name = u"WinServer2016";
    } else if (caption.find(u"Windows Server 2019") != std::u16string_view::npos) {
        name = u"WinServer2019";
    }
}

} // namespace

std::u16string OperatingSystemBasicInfo::GetCurrentOSNameForLowLevelUtilitiesAndTelemetry() {
    std::u16string name = versionBasedName();
    correctForServer(name);
    // Has to come last: a process without a Windows 10 manifest sees version 6.2 even on Server
    // 2016, which correctForServer turns into "WinServer2012" until the caption replaces it.
    correctByCaption(name);
    return name;
}

win::DWORD OperatingSystemBasicInfo::GetCurrentOSBuildNumberForLowLevelUtilitiesAndTelemetry() {
    win::OSVERSIONINFOEXW record{};
    record.dwOSVersionInfoSize = sizeof record;
    return win::GetVersionExW(&record) ? record.dwBuildNumber : 0;
}

bool OperatingSystemBasicInfo::GetWMIData(std::u16string className,
                                          const std::vector<std::u16string>& propertyNames,
                                          std::vector<std::u16string>& values,
                                          std::u16string filterValue) {
    const std::u16string queryText = u"SELECT * FROM " + className;
    // Declared before every Held, so it is destroyed after them: the interfaces must be released
    // before CoUninitialize.
    const ComThreadScope com;
    if (!com.entered()) {
        return false;
    }
    Held<win::IWbemLocator> locator;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr,
                                          win::CLSCTX_INPROC_SERVER, win::IID_IWbemLocator,
                                          locator.putVoid()))) {
        return false;
    }
    const OwnedBstr space(u"ROOT\\CIMV2");
    Held<win::IWbemServices> services;
    if (win::FAILED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, services.put()))) {
        return false;
    }
    // Set on the connection before the query, so that WMI can act under the caller's identity.
    if (win::FAILED(
            win::CoSetProxyBlanket(services.get(), win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE,
                                   nullptr, win::RPC_C_AUTHN_LEVEL_CALL,
                                   win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, win::EOAC_NONE))) {
        return false;
    }
    const OwnedBstr language(u"WQL");
    const OwnedBstr query(queryText.c_str());
    Held<win::IEnumWbemClassObject> result;
    // Forward-only suits the single pass below and lets WMI drop objects already delivered;
    // ExecQuery returns without waiting for the whole result.
    if (win::FAILED(
            services->ExecQuery(language.get(), query.get(),
                                win::WBEM_FLAG_FORWARD_ONLY | win::WBEM_FLAG_RETURN_IMMEDIATELY,
                                nullptr, result.put()))) {
        return false;
    }
    while (true) {
        // A fresh holder each round releases the object before the next is fetched.
        Held<win::IWbemClassObject> object;
        win::ULONG returned = 0;
        result->Next(win::WBEM_INFINITE, 1, object.put(), &returned);
        if (returned == 0) {
            break;
        }
        collectObject(*object.get(), propertyNames, filterValue, values);
    }
    return true;
}

bool OperatingSystemBasicInfo::IsOsVersionXPOrLater() {
    return OperatingSystem::IsOsVersionXPOrLater();
}
bool OperatingSystemBasicInfo::IsOsVersionVistaOrLater() {
    return OperatingSystem::IsOsVersionVistaOrLater();
}
bool OperatingSystemBasicInfo::IsOsVersionWin7OrLater() {
    return OperatingSystem::IsOsVersionWin7OrLater();
}
bool OperatingSystemBasicInfo::IsOsVersionWin8OrLater() {
    return OperatingSystem::IsOsVersionWin8OrLater();
}
bool OperatingSystemBasicInfo::IsOsVersionWin8Pt1OrLater() {
    return OperatingSystem::IsOsVersionWin8Pt1OrLater();
}
bool OperatingSystemBasicInfo::IsOsVersionGreaterThanOrEqual(win::DWORD major, win::DWORD minor) {
    return OperatingSystem::IsOsVersionGreaterThanOrEqual(major, minor);
}
bool OperatingSystemBasicInfo::IsOsVersionGreaterThanOrEqualWin81(win::DWORD major,
                                                                  win::DWORD minor) {
    return OperatingSystem::IsOsVersionGreaterThanOrEqualWin81(major, minor);
}
bool OperatingSystemBasicInfo::IsOsVersionWin10() {
    return OperatingSystem::IsOsVersionWin10();
}
bool OperatingSystemBasicInfo::IsOsVersionWinServer2016() {
    return OperatingSystem::IsOsVersionWinServer2016();
}
bool OperatingSystemBasicInfo::IsOsVersionWin11() {
    return OperatingSystem::IsOsVersionWin11();
}
bool OperatingSystemBasicInfo::IsPsaApiV2Supported() {
    return OperatingSystem::IsPsaApiV2Supported();
}
bool OperatingSystemBasicInfo::IsServerOsVersion() {
    return OperatingSystem::IsServerOsVersion();
}
bool OperatingSystemBasicInfo::IsServerOS(bool answerOnError) {
    return OperatingSystem::IsServerOS(answerOnError);
}
