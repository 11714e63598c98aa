/*
 * Checks when a SafeCoInitialize object takes its thread into a COM apartment and whether it then
 * owes a CoUninitialize. Each body runs on a new thread through onFreshThread, because the
 * apartment and the count of uninitialise calls both belong to a thread. The cases compare
 * inApartment and uninitializeCalls around the life of an object, and ScopedFailure makes
 * CoInitializeEx fail with a chosen code. TryInitializeCom reports such a failure as a result,
 * while the constructor that takes a mode throws.
 */
#include "system/com/SafeCoInitialize.h"

#include "errors/CPKpifParseException.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/ComApartmentControl.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// Each case runs on a thread of its own, which starts outside any apartment.
void onFreshThread(const std::function<void()>& body) {
    // The join makes the body finish before the test goes on. An ASSERT that fails inside leaves
    // only the body, and an exception that escapes it would end the whole process.
    std::thread(body).join();
}

// The query fails on a thread that has entered no apartment, so its success alone is the answer;
// the type and the qualifier are not looked at.
bool inApartment() {
    win::APTTYPE type{};
    win::APTTYPEQUALIFIER qualifier{};
    return win::SUCCEEDED(win::CoGetApartmentType(&type, &qualifier));
}

win::DWORD uninitializeCalls() {
    return win::machine::coUninitializeCallsOnThisThread();
}

TEST(SafeCoInitialize, NestedObjectsLeaveTheUninitialisationToTheOuterOne) {
    onFreshThread([] {
        {
            // The outer object enters the apartment and owes one call. The inner one finds the
            // thread already inside and owes none; a call from it would take the thread out while
            // the outer scope still relies on the apartment.
            SafeCoInitialize outer(win::COINIT_APARTMENTTHREADED, false);
            EXPECT_TRUE(inApartment());
            { SafeCoInitialize inner(win::COINIT_APARTMENTTHREADED, false); }
            EXPECT_EQ(uninitializeCalls(), 0u) << "the inner object owed nothing";
            EXPECT_TRUE(inApartment());
        }
        EXPECT_EQ(uninitializeCalls(), 1u);
        EXPECT_FALSE(inApartment());
    });
}

TEST(SafeCoInitialize, ThreadOfTheOtherKindIsLeftAlone) {
    onFreshThread([] {
        // This initialisation belongs to the test, which balances it itself at the end. The object
        // asks for the other kind of apartment and must neither throw nor undo what it did not do.
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        { EXPECT_NO_THROW(SafeCoInitialize scope(win::COINIT_APARTMENTTHREADED, false)); }
        EXPECT_EQ(uninitializeCalls(), 0u);
        EXPECT_TRUE(inApartment());
        win::CoUninitialize();
    });
}

TEST(SafeCoInitialize, ChangedModeWithoutTheApartmentQueryCountsAsSuccess) {
    onFreshThread([] {
        const win::DWORD before = uninitializeCalls();
        {
            // The thread has no apartment, so only the forced code says that another mode is in
            // use. The object must answer S_FALSE and owe nothing, as it has entered nothing.
            win::machine::ScopedFailure changed("CoInitializeEx",
                                                static_cast<win::DWORD>(win::RPC_E_CHANGED_MODE));
            SafeCoInitialize scope;
            EXPECT_EQ(scope.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false), win::S_FALSE);
        }
        EXPECT_EQ(uninitializeCalls(), before);
    });
}

TEST(SafeCoInitialize, SecondTryFindsTheApartmentAndOneUninitialisationFollows) {
    onFreshThread([] {
        {
            SafeCoInitialize scope;
            EXPECT_FALSE(inApartment()) << "the default constructor initialises nothing";
            EXPECT_EQ(scope.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false), win::S_OK);
            // Only the first try, with S_OK, earns an uninitialise call. The second adds none, so
            // the count below is 1 and not 2.
            EXPECT_EQ(scope.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false), win::S_FALSE);
        }
        EXPECT_EQ(uninitializeCalls(), 1u);
        EXPECT_FALSE(inApartment());
    });
}

TEST(SafeCoInitialize, UninitializeThenDestructionUninitialisesOnce) {
    onFreshThread([] {
        {
            SafeCoInitialize scope(win::COINIT_MULTITHREADED, true);
            // This call settles what the object owes. The second call and the destructor then find
            // nothing left to do, so three chances give one uninitialisation.
            scope.UninitializeCom();
            EXPECT_FALSE(inApartment());
            scope.UninitializeCom();
        }
        EXPECT_EQ(uninitializeCalls(), 1u);
    });
}

TEST(SafeCoInitialize, TryReportsOtherFailuresWithoutOwing) {
    onFreshThread([] {
        {
            win::machine::ScopedFailure failure("CoInitializeEx",
                                                static_cast<win::DWORD>(win::E_OUTOFMEMORY));
            SafeCoInitialize scope;
            EXPECT_EQ(scope.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false),
                      win::E_OUTOFMEMORY);
        }
        EXPECT_EQ(uninitializeCalls(), 0u);
    });
}

TEST(SafeCoInitialize, OutOfMemoryThrowsTheOutOfMemoryException) {
    onFreshThread([] {
        // The exception text ends with the thread's last error. CoInitializeEx reports through its
        // return value, so the value set here, and not the out-of-memory code, is the one quoted.
        win::SetLastError(win::ERROR_ACCESS_DENIED);
        const std::string lastError =
            DebugUtilities::formatLastErrorDisplayString(win::ERROR_ACCESS_DENIED, true);
        win::machine::ScopedFailure failure("CoInitializeEx",
                                            static_cast<win::DWORD>(win::E_OUTOFMEMORY));
        try {
            SafeCoInitialize scope(win::COINIT_APARTMENTTHREADED, false);
            // Without this line a constructor that returned normally would let the case pass.
            ADD_FAILURE() << "no exception";
        } catch (const CPExceptionOutOfMemory& e) {
            EXPECT_EQ(std::string(e.getExceptionMessage()),
                      "CoInitializeEx failed with E_OUTOFMEMORY. COM is probably unavailable. " +
                          lastError);
        }
        EXPECT_FALSE(inApartment());
        EXPECT_EQ(uninitializeCalls(), 0u);
    });
}

TEST(SafeCoInitialize, OtherFailuresThrowTheComInitialisationParseException) {
    onFreshThread([] {
        win::SetLastError(0);
        const std::string lastError = DebugUtilities::formatLastErrorDisplayString(0, true);
        win::machine::ScopedFailure failure("CoInitializeEx",
                                            static_cast<win::DWORD>(win::E_INVALIDARG));
        try {
            SafeCoInitialize scope(win::COINIT_APARTMENTTHREADED, false);
            ADD_FAILURE() << "no exception";
        } catch (const CPKpifParseException& e) {
            EXPECT_EQ(e.GetCode(), CPKpifParseException::COM_INITIALIZATION_FAILURE);
            // Pins the number behind the enumerator, so that reordering the codes is noticed.
            EXPECT_EQ(static_cast<int>(e.GetCode()), 24);
            // The result appears twice in the text, signed and in hex: 0x80070057 is 2147942487,
            // and less 2^32 that is -2147024809.
            EXPECT_EQ(std::string(e.getExceptionMessage()),
                      "CoInitializeEx failed (hr=-2147024809/0x80070057)! COM is probably "
                      "unavailable. " +
                          lastError);
        }
    });
}

} // namespace
