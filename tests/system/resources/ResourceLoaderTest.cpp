/*
 * Checks loading strings and custom resources from a module that the loader either loads itself or
 * borrows from its caller. Most tests start from a loader that already holds the text module and
 * compare what it returns with that module's known content. A loader holds one module at a time,
 * so Unload has to come before another LoadDll. Failed lookups are expected to leave the caller's
 * buffer, or the target file, as it was.
 */
#include "system/resources/ResourceLoader.h"
#include "platform/WinError.h"
#include "platform/kernel/Module.h"
#include "platform/resources/FixturePaths.h"
#include "platform/text/WidePrintf.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace corvane::testing;

// Copies GetLength() characters instead of stopping at the first NUL, so a wrong length or stray
// characters after a NUL would fail the comparison.
std::u16string textOf(const CXString& text) {
    return std::u16string(text, static_cast<std::size_t>(text.GetLength()));
}

// ASSERT_TRUE in SetUp keeps a test body from running when the module cannot be loaded.
class ResourceLoaderOnTheTextModule : public ::testing::Test {
protected:
    void SetUp() override {
        CXString path(windowsFormOf(kTextModule).c_str());
        ASSERT_TRUE(loader_.LoadDll(path));
    }
    ResourceLoader loader_;
};

std::u16string repeated(const char16_t* piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(ResourceLoaderOnTheTextModule, ReadsStringsOfAnyLengthWhole) {
    // 25 pieces of ten make 250 digits, so string 20 has 255 characters and string 22 has 254.
    const std::u16string digits = repeated(u"0123456789", 25);
    EXPECT_EQ(textOf(loader_.LoadStringW(12)), std::u16string(u"twelve"));
    EXPECT_EQ(textOf(loader_.LoadStringW(20)), std::u16string((digits + u"ABCDE").c_str()));
    EXPECT_EQ(textOf(loader_.LoadStringW(22)), std::u16string((digits + u"ABCD").c_str()));
    const CXString thousand = loader_.LoadStringW(21);
    EXPECT_EQ(thousand.GetLength(), 1000);
    EXPECT_EQ(textOf(thousand), std::u16string(repeated(u"abcdefghij", 100).c_str()));
    EXPECT_TRUE(loader_.LoadStringW(13).IsEmpty());
}

TEST_F(ResourceLoaderOnTheTextModule, TheBufferFormCopiesAsStringCbCopyW) {
    // The size argument counts bytes, not characters: 6 bytes hold "ab" and a terminator, and 16
    // bytes are the whole array. The # marks show which elements a call wrote.
    win::WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // One byte cannot hold even a terminator, so the call refuses and writes nothing.
    EXPECT_EQ(loader_.LoadStringW(1, buffer, 1), win::E_INVALIDARG);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(loader_.LoadStringW(1, buffer, 6), win::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"ab\0", 3));
    // Truncation stays inside the stated 6 bytes: the fourth character is untouched although the
    // array has room for it.
    EXPECT_EQ(buffer[3], u'#');
    EXPECT_EQ(loader_.LoadStringW(1, buffer, 16), win::S_OK);
    EXPECT_EQ(std::u16string(buffer), u"abcdef");
    EXPECT_EQ(loader_.LoadStringW(13, buffer, 16), win::S_OK);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(ResourceLoaderOnTheTextModule, ASecondLoadDllKeepsTheFirstModule) {
    const win::HINSTANCE first = loader_.GetInstance();
    CXString other(windowsFormOf(kVersionedDll).c_str());
    EXPECT_FALSE(loader_.LoadDll(other));
    EXPECT_EQ(loader_.GetInstance(), first);
    // The refused path was not even loaded into the process; the loader turns it down while it
    // still holds a module.
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), nullptr);
    loader_.Unload();
    EXPECT_FALSE(loader_.IsInitialized());
    EXPECT_TRUE(loader_.LoadDll(other));
}

TEST_F(ResourceLoaderOnTheTextModule, CustomResourcesReplaceTheBufferOrLeaveItAlone) {
    // Starts with 16 bytes, more than the 14 of the resource, so leftovers from the old content
    // would show.
    ByteBuffer buffer{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(loader_.LoadCustomResource(100, win::RT_RCDATA(), buffer, true), win::S_OK);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("custom\0bytes\r\n", 14));
    EXPECT_EQ(loader_.LoadCustomResource(u"KLVBYTES", u"KLVTYPE", buffer, false), win::S_OK);
    EXPECT_EQ(buffer.size(), 14u);
    // A result without bytes is still a success, and it clears the 14 bytes left by the previous
    // call.
    EXPECT_EQ(loader_.LoadCustomResource(101, win::RT_RCDATA(), buffer, true), win::S_OK);
    EXPECT_TRUE(buffer.empty());

    const ByteBuffer kept{9, 8, 7};
    buffer = kept;
    // A failed lookup must not clear the buffer first, so a caller can keep its old content as a
    // fallback.
    EXPECT_EQ(loader_.LoadCustomResource(999, win::RT_RCDATA(), buffer, false), win::E_FAIL);
    EXPECT_EQ(buffer, kept);
    EXPECT_EQ(loader_.LoadCustomResource(u"NOPE", u"KLVTYPE", buffer, false), win::E_FAIL);
    EXPECT_EQ(buffer, kept);
}

// Needs a machine folder of its own because the test writes to drive C.
class ResourceLoaderUnpacking : public corvane::testing::FreshMachineTest {};

TEST_F(ResourceLoaderUnpacking, WritesTheResourceToAFileOrTouchesNone) {
    ResourceLoader loader;
    CXString module(windowsFormOf(kTextModule).c_str());
    ASSERT_TRUE(loader.LoadDll(module));
    CXString target(u"C:\\unpacked.bin");
    // "#10" is the text form of integer resource type 10, which is RT_RCDATA, so this finds the
    // same resource as id 100 above.
    EXPECT_EQ(loader.UnpackCustomResourceToFile(100, CXString(u"#10"), target, false), win::S_OK);
    std::ifstream written(machineFolder() / "drive_c" / "unpacked.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(bytes, std::string("custom\0bytes\r\n", 14));
    CXString other(u"C:\\other.bin");
    EXPECT_EQ(loader.UnpackCustomResourceToFile(999, CXString(u"#10"), other, false), win::E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(machineFolder() / "drive_c" / "other.bin"));
}

TEST(ResourceLoader, ABorrowedModuleIsNotFreedAndAFailedLoadOwnsNothing) {
    CXString path(windowsFormOf(kVersionedDll).c_str());
    // This reference belongs to the test. The module must still be loaded after borrowed is
    // destroyed, and the FreeLibrary below gives the reference back.
    const win::HMODULE module = win::LoadLibraryW(path);
    {
        ResourceLoader borrowed(module);
        EXPECT_TRUE(borrowed.IsInitialized());
        // A borrowed module blocks LoadDll just as a loaded one does.
        EXPECT_FALSE(borrowed.LoadDll(path));
    }
    EXPECT_EQ(win::GetModuleHandleW(u"versioned.dll"), module);
    EXPECT_TRUE(win::FreeLibrary(module));

    ResourceLoader empty;
    CXString missing(windowsFormOf(kFixtureFolder + "/missing.dll").c_str());
    EXPECT_FALSE(empty.LoadDll(missing));
    EXPECT_FALSE(empty.IsInitialized());
    // Without a module the lookup gives an empty string, so callers get no separate sign that
    // loading failed.
    EXPECT_TRUE(empty.LoadStringW(12).IsEmpty());
}

} // namespace
