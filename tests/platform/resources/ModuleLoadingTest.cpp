/*
 * Checks how modules are loaded, found, named and freed through the Windows calls on Linux, both
 * shared objects reached by a DLL name and PE files held as data. Handles are compared for
 * identity, because one loaded file must give one handle whatever form its path takes. Tests that
 * load a fixture free it again, since references are counted for the whole process and a leftover
 * would upset another test's counts. Failures are checked by the result and then by the last
 * error, which a later call may overwrite.
 */
#include "FixturePaths.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace corvane::testing;

// The returned length leaves out the terminator, and a failed call returns 0 and so gives an empty
// string. A null module stands for the executable.
std::u16string moduleFileName(win::HMODULE module) {
    char16_t buffer[1024];
    const win::DWORD length = win::GetModuleFileNameW(module, buffer, 1024);
    return std::u16string(buffer, length);
}

TEST(LoadLibraryW, CountsReferencesAndUnloadsAtZero) {
    const std::u16string path = windowsFormOf(kVersionedDll);
    const win::HMODULE first = win::LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    // The Linux path and the Z: path name one file, so the second load returns the same handle and
    // raises the count to 2.
    EXPECT_EQ(win::LoadLibraryW(asciiWide(kVersionedDll).c_str()), first);
    EXPECT_EQ(win::ModuleRegistry::referenceCount(first), 2u);
    // Lookups ignore case, supply a missing .dll and accept a full path. They add no reference:
    // two calls to FreeLibrary below are enough to unload.
    EXPECT_EQ(win::GetModuleHandleW(u"VERSIONED.DLL"), first);
    EXPECT_EQ(win::GetModuleHandleW(u"versioned"), first);
    EXPECT_EQ(win::GetModuleHandleW(path.c_str()), first);
    EXPECT_EQ(moduleFileName(first), path);

    EXPECT_TRUE(win::FreeLibrary(first));
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), first);
    EXPECT_TRUE(win::FreeLibrary(first));
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    // The handle is stale now. FreeLibrary calls it invalid, while GetModuleFileNameW reports that
    // no such module is found.
    EXPECT_FALSE(win::FreeLibrary(first));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::GetModuleFileNameW(first, nullptr, 0), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

TEST(LoadLibraryW, ADllNameFindsTheSharedObjectBesideItAndItsFunctions) {
    const std::u16string path = windowsFormOf(kFixtureFolder + "/kl-sample.dll");
    const win::HMODULE module = win::LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << win::GetLastError();
    // The module reports the file that was really loaded, yet it is still found under the DLL name
    // that was asked for.
    EXPECT_EQ(moduleFileName(module), windowsFormOf(kFixtureFolder + "/libkl-sample.so"));
    EXPECT_EQ(win::GetModuleHandleW(u"KL-SAMPLE.DLL"), module);
    // Through void*, as a function of another type is reached on Linux.
    const auto answer = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(win::GetProcAddress(module, "KlvSampleAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(win::GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    // A small number in place of a name pointer asks for a function by ordinal, here 203.
    EXPECT_EQ(win::GetProcAddress(module, reinterpret_cast<win::LPCSTR>(203)), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(win::FreeLibrary(module));
}

TEST(LoadLibraryW, RefusesWhatCannotBeLoaded) {
    struct Case {
        std::u16string path;
        win::DWORD flags;
        win::DWORD error;
    };
    // The last case names the sample library that loads as code in the test above. Asked for as a
    // data file it is refused, because a shared object is not in PE format.
    const Case cases[] = {
        {windowsFormOf(kFixtureFolder + "/missing.dll"), 0, win::ERROR_MOD_NOT_FOUND},
        {u"Q:\\elsewhere\\x.dll", 0, win::ERROR_MOD_NOT_FOUND},
        {windowsFormOf(kFixtureFolder + "/Manifest.xml"), 0, win::ERROR_BAD_EXE_FORMAT},
        {windowsFormOf(kFixtureFolder + "/kl-sample.dll"), win::LOAD_LIBRARY_AS_DATAFILE,
         win::ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        // Neighbouring cases expect the same error, so without this reset one case could pass on
        // what the previous one left behind.
        win::SetLastError(0);
        EXPECT_EQ(win::LoadLibraryExW(c.path.c_str(), nullptr, c.flags), nullptr);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
    EXPECT_EQ(win::LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    // The path used here is one that loads in other tests, so the error can come only from the
    // injected failure.
    const win::machine::ScopedFailure failure("LoadLibraryW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win::LoadLibraryW(windowsFormOf(kVersionedDll).c_str()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

TEST(LoadLibraryExW, LoadsAPeFileAsADataFileWhoseCodeIsNeverRun) {
    const std::u16string path = windowsFormOf(kUnversionedDll);
    const win::HMODULE module =
        win::LoadLibraryExW(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // The load itself succeeded, but functions cannot be looked up in a module held as data.
    EXPECT_EQ(win::GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(win::FreeLibrary(module));
}

TEST(GetModuleHandleExW, FindsThisLibraryFromAnAddressInsideIt) {
    win::HMODULE module = nullptr;
    // With the address flag the name parameter carries an address instead of text. The second flag
    // leaves the reference count alone, so the caller owes no FreeLibrary.
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        reinterpret_cast<win::LPCWSTR>(&win::LoadLibraryW),
                                        &module));
    ASSERT_NE(module, nullptr);
    // The loaded file may carry its version in the name or not, so both endings are accepted.
    EXPECT_TRUE(moduleFileName(module).ends_with(u"\\libcorvane-utilities.so.6.0.0") ||
                moduleFileName(module).ends_with(u"\\libcorvane-utilities.so"))
        << std::string(moduleFileName(module).begin(), moduleFileName(module).end());
    // The library stays loaded whatever its callers free.
    EXPECT_TRUE(win::FreeLibrary(module));
    // Looks the library up again after a FreeLibrary that no reference was owed for; the same
    // handle must come back.
    win::HMODULE again = nullptr;
    EXPECT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                        reinterpret_cast<win::LPCWSTR>(&win::FreeLibrary), &again));
    EXPECT_EQ(again, module);

    win::HMODULE executable = nullptr;
    ASSERT_TRUE(win::GetModuleHandleExW(0, nullptr, &executable));
    EXPECT_EQ(executable, win::GetModuleHandleW(nullptr));
    EXPECT_EQ(moduleFileName(executable), moduleFileName(nullptr));
    // An address on the stack belongs to no module. The variable again still holds a valid handle
    // at this point, so the null found afterwards shows that a failed call clears its output.
    int onTheStack = 0;
    EXPECT_FALSE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                         reinterpret_cast<win::LPCWSTR>(&onTheStack), &again));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

TEST(GetModuleFileNameW, CutsALoadedModulesNameAsWindowsDoes) {
    const win::HMODULE module = win::LoadLibraryW(asciiWide(kVersionedDll).c_str());
    ASSERT_NE(module, nullptr);
    const std::u16string full = moduleFileName(module);
    // The marks reveal how far the call writes. Given a size of 6 it stores 5 characters and a
    // terminator, returns 6 and not 5, and leaves the mark at index 6 untouched.
    char16_t buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(win::GetModuleFileNameW(module, buffer, 6), 6u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer, 5), full.substr(0, 5));
    EXPECT_EQ(buffer[5], u'\0');
    EXPECT_EQ(buffer[6], u'#');
    EXPECT_TRUE(win::FreeLibrary(module));
}

} // namespace
