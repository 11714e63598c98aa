/*
 * Checks how threads enter and leave COM apartments, and then the objects and values that build on
 * them. Apartment membership belongs to a thread while the multithreaded and main apartments are
 * shared by the process, so the tests use short-lived threads to begin without an entry and pair
 * each successful CoInitializeEx with a CoUninitialize, lest one test leak its state into the
 * next. Creating the WMI locator needs such an entry, and its reference count is followed from
 * creation to the last release. The string and variant tests settle who owns memory and
 * references, with the locator serving as the object a variant holds.
 */
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComInstances.h"
#include "platform/com/Variant.h"
#include "platform/com/Wbem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Hands both variables on by address. The callers declare them without a value and compare them
// only where S_OK is expected.
win::HRESULT apartmentOf(win::APTTYPE& type, win::APTTYPEQUALIFIER& qualifier) {
    return win::CoGetApartmentType(&type, &qualifier);
}

TEST(ComApartment, EntriesAreCountedPerThreadAndKindsDoNotMix) {
    // A new thread has no apartment entry of its own, whatever the test runner's thread did
    // before.
    std::thread([] {
        win::APTTYPE type;
        win::APTTYPEQUALIFIER qualifier;
        EXPECT_EQ(apartmentOf(type, qualifier), win::CO_E_NOTINITIALIZED);
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
        // S_FALSE means already initialised, yet it counts as an entry and needs its own
        // CoUninitialize. The refused change of kind on the next line adds none, so two calls
        // balance the three attempts.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_FALSE);
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::RPC_E_CHANGED_MODE);
        EXPECT_EQ(apartmentOf(type, qualifier), win::S_OK);
        EXPECT_EQ(type, win::APTTYPE_MAINSTA) << "the process's first single-threaded apartment";
        win::CoUninitialize();
        EXPECT_EQ(apartmentOf(type, qualifier), win::S_OK) << "one entry is left";
        win::CoUninitialize();
        EXPECT_EQ(apartmentOf(type, qualifier), win::CO_E_NOTINITIALIZED);
        win::CoUninitialize(); // outside any apartment: nothing happens
        // With the count back at zero the thread is free to choose the other kind; the extra
        // CoUninitialize before did not push the count below zero.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        EXPECT_EQ(apartmentOf(type, qualifier), win::S_OK);
        EXPECT_EQ(type, win::APTTYPE_MTA);
        win::CoUninitialize();
        // The first argument is reserved and must be null; the next call fails for a flag that is
        // not among the known ones.
        EXPECT_EQ(win::CoInitializeEx(reinterpret_cast<void*>(1), 0), win::E_INVALIDARG);
        EXPECT_EQ(win::CoInitializeEx(nullptr, 0x100), win::E_INVALIDARG);
        EXPECT_EQ(win::CoGetApartmentType(nullptr, &qualifier), win::E_INVALIDARG);
    }).join();
}

TEST(ComApartment, OtherThreadsAreInTheMultithreadedApartmentImplicitly) {
    // This entry keeps the process's multithreaded apartment alive while the first thread below
    // runs, and that thread belongs to it without any call of its own.
    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
    std::thread([] {
        win::APTTYPE type;
        win::APTTYPEQUALIFIER qualifier;
        ASSERT_EQ(apartmentOf(type, qualifier), win::S_OK);
        EXPECT_EQ(type, win::APTTYPE_MTA);
        EXPECT_EQ(qualifier, win::APTTYPEQUALIFIER_IMPLICIT_MTA);
        // Such a thread may still make an apartment of its own.
        EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
        ASSERT_EQ(apartmentOf(type, qualifier), win::S_OK);
        EXPECT_EQ(type, win::APTTYPE_MAINSTA);
        win::CoUninitialize();
    }).join();
    // The last explicit entry goes here and the apartment with it, so the next new thread finds
    // nothing to belong to.
    win::CoUninitialize();
    std::thread([] {
        win::APTTYPE type;
        win::APTTYPEQUALIFIER qualifier;
        EXPECT_EQ(apartmentOf(type, qualifier), win::CO_E_NOTINITIALIZED);
    }).join();
}

TEST(ComApartment, OnlyTheFirstSingleThreadedApartmentIsTheMainOne) {
    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    // Runs while the outer thread still holds the main apartment. The join has to come before the
    // outer CoUninitialize, or this thread's apartment could become the first one and be reported
    // as main.
    std::thread([] {
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
        win::APTTYPE type;
        win::APTTYPEQUALIFIER qualifier;
        ASSERT_EQ(apartmentOf(type, qualifier), win::S_OK);
        EXPECT_EQ(type, win::APTTYPE_STA);
        win::CoUninitialize();
    }).join();
    win::CoUninitialize();
}

TEST(ComInstances, CreatingTheLocator) {
    // A non-null start value makes the null check below meaningful: the failed creation must have
    // cleared the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IWbemLocator, &object),
              win::CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    const win::CLSID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(win::CoCreateInstance(unknown, nullptr, win::CLSCTX_ALL, win::IID_IUnknown, &object),
              win::REGDB_E_CLASSNOTREG);
    // The class is offered in-process only, so asking for a local server is answered as if it were
    // not registered. An interface the class lacks gives a different error, E_NOINTERFACE.
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_LOCAL_SERVER,
                                    win::IID_IWbemLocator, &object),
              win::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IWbemServices, &object),
              win::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IWbemLocator, nullptr),
              win::E_POINTER);

    ASSERT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IWbemLocator, &object),
              win::S_OK);
    auto* locator = static_cast<win::IWbemLocator*>(object);
    // A non-null outer object asks for aggregation, which is refused. The call is handed object
    // again, so from here on only locator is used to reach the instance.
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, locator, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IWbemLocator, &object),
              win::CLASS_E_NOAGGREGATION);
    void* unknownSide = nullptr;
    ASSERT_EQ(locator->QueryInterface(win::IID_IUnknown, &unknownSide), win::S_OK);
    // Creation gave one reference and QueryInterface a second, so this makes three. The release
    // through the IUnknown pointer lowers the same count, from 2 to 1, which shows that both
    // pointers share it.
    EXPECT_EQ(locator->AddRef(), 3u);
    EXPECT_EQ(locator->Release(), 2u);
    EXPECT_EQ(static_cast<win::IUnknown*>(unknownSide)->Release(), 1u);
    EXPECT_EQ(win::CoSetProxyBlanket(locator, 10, 0, nullptr, 3, 3, nullptr, 0), win::E_NOINTERFACE)
        << "the locator is no proxy";
    EXPECT_EQ(locator->Release(), 0u);
    EXPECT_EQ(win::CoSetProxyBlanket(nullptr, 10, 0, nullptr, 3, 3, nullptr, 0), win::E_INVALIDARG);
    win::CoUninitialize();
}

TEST(Bstr, IsPrefixedByItsByteLengthAndEndsWithANul) {
    const win::BSTR text = win::SysAllocString(u"WQL");
    ASSERT_NE(text, nullptr);
    std::uint32_t prefix = 0;
    // The string pointer addresses the first character, and the length sits in the four bytes
    // before it. It counts bytes without the closing NUL: three characters of two bytes each give
    // 6.
    std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(win::SysStringLen(text), 3u);
    EXPECT_EQ(win::SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], u'\0');
    win::SysFreeString(text);
    // The length comes from the prefix and not from a search for the NUL, so the character after
    // the embedded one still counts.
    const char16_t embedded[] = {u'a', u'\0', u'b'};
    const win::BSTR counted = win::SysAllocStringLen(embedded, 3);
    EXPECT_EQ(win::SysStringLen(counted), 3u);
    win::SysFreeString(counted);
    EXPECT_EQ(win::SysAllocString(nullptr), nullptr);
    EXPECT_EQ(win::SysStringLen(nullptr), 0u);
    win::SysFreeString(nullptr);
}

TEST(Variant, ClearingGivesBackWhatTheVariantOwns) {
    // The size of the 64-bit layout; callers that exchange variants in memory depend on it.
    static_assert(sizeof(win::VARIANT) == 24);
    win::VARIANT value;
    win::VariantInit(&value);
    EXPECT_EQ(value.vt, win::VT_EMPTY);
    value.vt = win::VT_BSTR;
    value.bstrVal = win::SysAllocString(u"caption"); // freed by the clear (ASan would tell)
    EXPECT_EQ(win::VariantClear(&value), win::S_OK);
    EXPECT_EQ(value.vt, win::VT_EMPTY);

    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    void* object = nullptr;
    ASSERT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IUnknown, &object),
              win::S_OK);
    auto* unknown = static_cast<win::IUnknown*>(object);
    // Two references now exist: one handed to the variant, one kept for the test. The clear may
    // take only the first, so the test's own Release is the one that reaches 0.
    unknown->AddRef();
    value.vt = win::VT_UNKNOWN;
    value.punkVal = unknown;
    EXPECT_EQ(win::VariantClear(&value), win::S_OK);
    EXPECT_EQ(unknown->Release(), 0u) << "the clear released the variant's reference";
    win::CoUninitialize();

    // An unknown type is refused and left as it was, since the clear cannot tell what such a value
    // would own.
    value.vt = 0x0FFF;
    EXPECT_EQ(win::VariantClear(&value), win::DISP_E_BADVARTYPE);
    EXPECT_EQ(value.vt, 0x0FFF);
    // A by-reference variant only points at someone else's string, so clearing it resets the type
    // and frees nothing.
    value.vt = win::VT_BYREF | win::VT_BSTR;
    EXPECT_EQ(win::VariantClear(&value), win::S_OK);
    EXPECT_EQ(win::VariantClear(nullptr), win::E_INVALIDARG);
}

} // namespace
