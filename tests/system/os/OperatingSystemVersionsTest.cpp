/*
 * Reads version resources through OperatingSystem as a 64-bit number, as display text and as a
 * language, and checks what each form gives when a file has none. An object keeps the version
 * block it has read and goes on answering from it whatever path is passed, so tests that need
 * another file's data use a new object or read the block explicitly.
 */
#include "errors/ExceptionClasses.h"
#include "platform/resources/FixturePaths.h"
#include "support/CaptureException.h"
#include "system/os/OperatingSystem.h"
#include "system/os/UtilitiesModule.h"

#include <gtest/gtest.h>

namespace {

using namespace corvane::testing;

std::u16string textOf(const CXString& text) {
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

CXString pathOf(const std::string& linuxPath) {
    return CXString(windowsFormOf(linuxPath).c_str());
}

constexpr std::uint64_t kVersioned = (10ull << 48) | (20ull << 32) | (30ull << 16) | 40ull;
constexpr std::uint64_t kTextModuleVersion = (6ull << 48) | (0ull << 32) | (1ull << 16) | 23ull;

TEST(OperatingSystemVersions, TheFirstBlockReadAnswersUntilAnotherIsRead) {
    OperatingSystem os;
    std::uint64_t version = 1;
    ASSERT_TRUE(os.GetFileVersion(pathOf(kVersionedDll), version));
    EXPECT_EQ(version, kVersioned);
    ASSERT_TRUE(os.GetFileVersion(pathOf(kTextModule), version));
    // The path names another file, but the block of the first one still answers.
    EXPECT_EQ(version, kVersioned);
    // Reading a block explicitly replaces the kept one, so from here on even the first file's path
    // gives 6.0.1.23.
    EXPECT_NE(os.GetFileVersionBlock(pathOf(kTextModule)), nullptr);
    ASSERT_TRUE(os.GetFileVersion(pathOf(kVersionedDll), version));
    EXPECT_EQ(version, kTextModuleVersion);
}

TEST(OperatingSystemVersions, DisplayableVersionsAndLanguages) {
    OperatingSystem versioned;
    EXPECT_EQ(textOf(versioned.GetDisplayableFileVersion(pathOf(kVersionedDll))),
              std::u16string(u"10.20.30.40"));
    // The code page is in the upper 16 bits and the language in the lower: 1252 and 0x0407,
    // German.
    EXPECT_EQ(versioned.GetFileLanguage(pathOf(kVersionedDll)), (1252u << 16) | 0x0407u);
    OperatingSystem library;
    EXPECT_EQ(textOf(library.GetDisplayableFileVersion(UtilitiesModule::handle())),
              std::u16string(u"8.158.0.0"));
    EXPECT_EQ(library.GetFileLanguage(UtilitiesModule::handle()), (1200u << 16) | 0x0409u);
}

TEST(OperatingSystemVersions, FilesWithoutVersionGiveQuestionMarksFalseAndTheLanguageThrow) {
    // A DLL without version data, a file that does not exist and a file that is no module must all
    // behave alike.
    for (const std::string& path :
         {kUnversionedDll, kFixtureFolder + "/missing.dll", kFixtureFolder + "/Manifest.xml"}) {
        OperatingSystem os;
        EXPECT_EQ(textOf(os.GetDisplayableFileVersion(pathOf(path))),
                  std::u16string(u"??.??.??.??"))
            << path;
        std::uint64_t version = 5;
        EXPECT_FALSE(os.GetFileVersion(pathOf(path), version));
        // The start value 5 shows that a failed call sets the result to 0 and does not leave it
        // untouched.
        EXPECT_EQ(version, 0u);
        EXPECT_EQ(os.GetFileVersionBlock(pathOf(path)), nullptr);
        const std::u16string windowsPath = windowsFormOf(path);
        // The language has no value that means "none", so its absence is reported by an exception
        // that names the file.
        const auto thrown = captureException<CPExceptionOperatingSystemFailure>(
            [&] { os.GetFileLanguage(pathOf(path)); });
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(std::string(thrown->getExceptionMessage()),
                  "OperatingSystem::GetFileLanguage(): Because no version information is present "
                  "in " +
                      std::string(windowsPath.begin(), windowsPath.end()) + "!");
    }
}

TEST(OperatingSystemVersions, TheExecutableOfLinuxHasNoVersion) {
    OperatingSystem os;
    std::uint64_t version = 5;
    EXPECT_FALSE(os.GetFileVersion(version));
    EXPECT_EQ(version, 0u);
    // The cast selects the overload that takes a module handle; null there means the running
    // executable.
    EXPECT_EQ(textOf(os.GetDisplayableFileVersion(static_cast<void*>(nullptr))),
              std::u16string(u"??.??.??.??"));
}

} // namespace
