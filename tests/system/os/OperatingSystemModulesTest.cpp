/*
 * Loads fixture DLLs through OperatingSystem and compares the result with what the module registry
 * and GetModuleHandleW say is loaded. An object stores one module and counts its holders:
 * LoadModule and GetCurrentModule each add one, UnloadModule takes one away and frees the module
 * with the last, and ReleaseModule takes one away without freeing. Loading another module first
 * has to unload the stored one, so the order of these calls decides what stays loaded. The last
 * test needs no module and checks the path helpers.
 */
#include "errors/ExceptionClasses.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/resources/FixturePaths.h"
#include "support/CaptureException.h"
#include "system/os/OperatingSystem.h"
#include "system/os/UtilitiesModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace corvane::testing;

std::u16string textOf(const CXString& text) {
    // The length is passed along so that the whole text is compared and not just the part before a
    // first null character.
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

CXString pathOf(const std::string& linuxPath) {
    return CXString(windowsFormOf(linuxPath).c_str());
}

TEST(OperatingSystemModules, LoadingCountsHoldersAndTheLastUnloadFreesTheModule) {
    OperatingSystem os;
    const win::HMODULE module = os.LoadModule(pathOf(kVersionedDll));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win::ModuleRegistry::referenceCount(module), 1u);
    // Asking for the current module is not a plain read: it raises the holders from 1 to 2. The
    // first UnloadModule then goes to 1 and leaves the module loaded, and the second goes to 0 and
    // frees it.
    EXPECT_EQ(os.GetCurrentModule(), module);
    os.UnloadModule();
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), module);
    os.UnloadModule(module);
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
    EXPECT_EQ(os.GetCurrentModule(), nullptr);
}

TEST(OperatingSystemModules, LoadingWhileAnotherHolderRemainsThrowsAndLoadsNothing) {
    OperatingSystem os;
    const win::HMODULE module = os.LoadModule(pathOf(kVersionedDll), true);
    ASSERT_NE(module, nullptr);
    os.GetCurrentModule(); // a second holder
    // The second load first unloads the stored module, which only takes the holders from 2 to 1.
    // As the module is still held, the call throws before it touches the new file.
    const auto thrown = captureException<CPExceptionOperatingSystemFailure>(
        [&] { os.LoadModule(pathOf(kUnversionedDll), true); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_STREQ(thrown->getExceptionMessage(), "OperatingSystem::LoadModule(): Failed because "
                                                "the previous module could not be unloaded");
    EXPECT_EQ(win::GetModuleHandleW(u"unversioned.dll"), nullptr);
    // The stored module is still the first one, so the object remains usable after the exception.
    EXPECT_EQ(textOf(os.GetNameOfModule(false)), std::u16string(u"versioned.dll"));
    // The first holder went in step 1; the one left frees the module.
    os.UnloadModule();
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
}

TEST(OperatingSystemModules, AFailedLoadThrowsWithTheWindowsErrorOrStoresNull) {
    OperatingSystem os;
    const CXString missing = pathOf(kFixtureFolder + "/missing.dll");
    const auto thrown =
        captureException<CPExceptionOperatingSystemFailure>([&] { os.LoadModule(missing); });
    ASSERT_TRUE(thrown.has_value());
    const std::string message = thrown->getExceptionMessage();
    EXPECT_TRUE(message.starts_with("OperatingSystem::LoadModule(): Failed to load Z:\\"))
        << message;
    EXPECT_NE(message.find("missing.dll because of Windows error "), std::string::npos) << message;
    // 126 is the Windows error for a module that cannot be found.
    EXPECT_NE(message.find("126"), std::string::npos) << message;
    // With false as the second argument a failed load returns null instead of throwing; the call
    // above shows that throwing is the default.
    EXPECT_EQ(os.LoadModule(missing, false), nullptr);
}

TEST(OperatingSystemModules, ReleaseRemovesAHolderWithoutFreeing) {
    OperatingSystem os;
    const win::HMODULE module = os.LoadModule(pathOf(kVersionedDll));
    os.ReleaseModule();
    os.ReleaseModule(); // nothing at 0
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), module);
    // With the count at 0, unloading the stored module frees it at once.
    os.UnloadModule(module);
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
}

// The inner block ends the object's life while the handle stays at hand. Afterwards the handle
// serves only as a key for the registry's count and must not be used as a module.
TEST(OperatingSystemModules, TheDestructorReleasesTheModule) {
    win::HMODULE module = nullptr;
    {
        OperatingSystem os;
        module = os.LoadModule(pathOf(kVersionedDll));
        ASSERT_NE(module, nullptr);
    }
    EXPECT_EQ(win::ModuleRegistry::referenceCount(module), 0u);
}

TEST(OperatingSystemModules, NamesAndFoldersOfModules) {
    OperatingSystem os;
    const win::HMODULE module = os.LoadModule(pathOf(kVersionedDll));
    const CXString folder = pathOf(kFixtureFolder);
    // The folder comes back without a trailing backslash, which is why the expected names below
    // add one.
    EXPECT_EQ(textOf(os.GetModulePath(module)), textOf(folder));
    EXPECT_EQ(textOf(os.GetNameOfModule(module, true)), textOf(folder + u"\\versioned.dll"));
    EXPECT_EQ(textOf(os.GetNameOfModule(true)), textOf(folder + u"\\versioned.dll"));
    EXPECT_EQ(textOf(os.GetNameOfModule(module, false)), std::u16string(u"versioned.dll"));
    const CXString library = os.GetNameOfModule(UtilitiesModule::handle(), false);
    // The expected name is 23 characters long, so whatever follows .so in the file name is left
    // out of the comparison.
    EXPECT_EQ(textOf(library.Left(23)), std::u16string(u"libcorvane-utilities.so"));
}

TEST(OperatingSystemPaths, TrailingBackslashes) {
    struct Case {
        const char16_t* path;
        const char16_t* withBackslash;
        const char16_t* without;
    };
    // Only one backslash is ever added or removed: a path ending in two keeps both in the first
    // call and loses one in the second. An empty path stays empty, since a lone backslash would
    // name the root.
    const Case cases[] = {{u"C:\\dir", u"C:\\dir\\", u"C:\\dir"},
                          {u"C:\\dir\\", u"C:\\dir\\", u"C:\\dir"},
                          {u"C:\\dir\\\\", u"C:\\dir\\\\", u"C:\\dir\\"},
                          {u"", u"", u""}};
    for (const Case& c : cases) {
        CXString path(c.path);
        OperatingSystem::MakeSurePathEndsWithBackslash(path);
        EXPECT_EQ(textOf(path), std::u16string(c.withBackslash));
        // Both helpers change the string in place, so the second one needs the original path
        // again.
        path = c.path;
        OperatingSystem::RemoveTrailingBackslashIfPresent(path);
        EXPECT_EQ(textOf(path), std::u16string(c.without));
    }
}

} // namespace
