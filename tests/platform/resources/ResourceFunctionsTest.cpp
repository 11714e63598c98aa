/*
 * Drives the Win32-style resource calls against a fixture module: raw entries are found, sized and
 * loaded, and strings are read from the string table. The fixture loads the module before a test
 * body and releases it afterwards, so these tests share nothing but the way their handle is
 * obtained. Where an error code matters it is read straight after the failing call, since a later
 * call may replace it. The last test needs no fixture and searches the module that holds the
 * tested functions themselves.
 */
#include "FixturePaths.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace corvane::testing;

class ResourceFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = win::LoadLibraryW(asciiWide(kTextModule).c_str());
        // A fatal failure in SetUp keeps the test body from running. Without it a null handle
        // would reach FindResourceW, where null stands for the executable.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { win::FreeLibrary(module_); }

    win::HMODULE module_ = nullptr;
};

TEST_F(ResourceFunctions, FindLoadAndSizeAResource) {
    const win::HRSRC found =
        win::FindResourceW(module_, win::MAKEINTRESOURCEW(100), win::RT_RCDATA());
    ASSERT_NE(found, nullptr);
    // The payload is "custom" (6), a NUL (1), "bytes" (5) and CR LF (2), 14 bytes in all.
    EXPECT_EQ(win::SizeofResource(module_, found), 14u);
    const win::HGLOBAL loaded = win::LoadResource(module_, found);
    ASSERT_NE(loaded, nullptr);
    // memcmp is needed because of the embedded NUL; a C string comparison would stop after six
    // bytes.
    EXPECT_EQ(std::memcmp(win::LockResource(loaded), "custom\0bytes\r\n", 14), 0);
    // FreeResource reports success as zero, so FALSE is the good answer here.
    EXPECT_FALSE(win::FreeResource(loaded));

    EXPECT_NE(win::FindResourceW(module_, u"klvbytes", u"KlvType"), nullptr);
    // "#100" is the text spelling of the integer id 100.
    EXPECT_NE(win::FindResourceW(module_, u"#100", win::RT_RCDATA()), nullptr);
    // The Ex form takes the type before the name, the reverse of FindResourceW, and adds a
    // language that has to match.
    EXPECT_NE(win::FindResourceExW(module_, win::RT_RCDATA(), win::MAKEINTRESOURCEW(100), 0x0409),
              nullptr);
}

TEST_F(ResourceFunctions, MissingResourcesAndForeignHandlesAreRefused) {
    // The error tells how deep the search got: type, then name, then language. RT_RCDATA exists
    // here and 999 does not, so the name is blamed.
    EXPECT_EQ(win::FindResourceW(module_, win::MAKEINTRESOURCEW(999), win::RT_RCDATA()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(win::FindResourceW(module_, win::MAKEINTRESOURCEW(1), win::MAKEINTRESOURCEW(77)),
              nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_TYPE_NOT_FOUND);
    // Type and name both exist, so the language 0x0407 alone causes the failure; the 0x0409 entry
    // is not offered instead.
    EXPECT_EQ(win::FindResourceExW(module_, win::RT_RCDATA(), win::MAKEINTRESOURCEW(100), 0x0407),
              nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_LANG_NOT_FOUND);
    EXPECT_EQ(win::FindResourceW(module_, nullptr, win::RT_RCDATA()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    // The executable of Linux has no resources.
    EXPECT_EQ(win::FindResourceW(nullptr, win::MAKEINTRESOURCEW(1), win::RT_VERSION()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_TYPE_NOT_FOUND);

    const win::HRSRC found =
        win::FindResourceW(module_, win::MAKEINTRESOURCEW(100), win::RT_RCDATA());
    // The resource handle itself is valid, which leaves the null module as the reason for the
    // refusal.
    EXPECT_EQ(win::LoadResource(nullptr, found), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::SizeofResource(nullptr, found), 0u);
    // One byte past a real handle is neither null nor far from valid memory, so a plain null check
    // would let it through.
    const auto bogus = reinterpret_cast<win::HRSRC>(reinterpret_cast<char*>(found) + 1);
    EXPECT_EQ(win::LoadResource(module_, bogus), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(ResourceFunctions, LoadStringCopiesCutsAndPoints) {
    char16_t buffer[300];
    // The result counts characters without the terminator: "twelve" gives 6.
    EXPECT_EQ(win::LoadStringW(module_, 12, buffer, 300), 6);
    EXPECT_EQ(std::u16string(buffer), u"twelve");
    EXPECT_EQ(win::LoadStringW(module_, 0, buffer, 300), 11);
    EXPECT_EQ(std::u16string(buffer), u"string zero");
    EXPECT_EQ(win::LoadStringW(module_, 40, buffer, 300), 5);

    // Room for 4 characters means 3 of text and the terminator. A longer string is cut, not
    // refused, and the return value is the copied length.
    EXPECT_EQ(win::LoadStringW(module_, 1, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(win::LoadStringW(module_, 20, buffer, 256), 255);
    EXPECT_EQ(win::LoadStringW(module_, 21, buffer, 256), 255);
    // The array has 300 elements but the call was told 256, so the terminator belongs at index
    // 255.
    EXPECT_EQ(buffer[255], u'\0');

    const win::WCHAR* pointer = nullptr;
    // A size of 0 changes the meaning of the third argument: it is the address of a pointer, which
    // is set to the string inside the resource. The result is then the full length, 1000, not a
    // cut one.
    EXPECT_EQ(win::LoadStringW(module_, 21, reinterpret_cast<win::LPWSTR>(&pointer), 0), 1000);
    ASSERT_NE(pointer, nullptr);
    // Strings in a string table carry a length and need no terminator, so the text is built from
    // an explicit count.
    EXPECT_EQ(std::u16string(pointer, 10), u"abcdefghij");
}

TEST_F(ResourceFunctions, AMissingStringGivesZeroAndAnEmptyBuffer) {
    char16_t buffer[8] = {u'x', u'x'};
    // String tables are stored in blocks of 16. Id 13 falls in block (13 >> 4) + 1 = 1, the same
    // as id 12, so the block exists and just the slot is empty.
    EXPECT_EQ(win::LoadStringW(module_, 13, buffer, 8), 0);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_NAME_NOT_FOUND);
    // Cut to 16 bits, the block number (0x10000C >> 4) + 1 = 0x10001 would become 1 and slot 12
    // would wrongly yield "twelve". The id must be judged at full width.
    EXPECT_EQ(win::LoadStringW(module_, 0x100000 + 12, buffer, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(win::LoadStringW(module_, 5000, buffer, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(win::LoadStringW(module_, 1, nullptr, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(LibraryResources, TheLibraryModuleHoldsItsEmbeddedDialogsAndVersion) {
    win::HMODULE library = nullptr;
    // With the address flag the name argument is read as an address inside the wanted module. The
    // refcount flag leaves the count alone, so no FreeLibrary follows.
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        reinterpret_cast<win::LPCWSTR>(&win::FindResourceW),
                                        &library));
    for (win::WORD dialog : {173, 174}) {
        EXPECT_NE(win::FindResourceW(library, win::MAKEINTRESOURCEW(dialog), win::RT_DIALOG()),
                  nullptr)
            << dialog;
    }
    const win::HRSRC manifest =
        win::FindResourceW(library, win::MAKEINTRESOURCEW(2), win::RT_MANIFEST());
    ASSERT_NE(manifest, nullptr);
    // Resource data has no terminator of its own, so the string takes its length from
    // SizeofResource.
    const std::string text(
        static_cast<const char*>(win::LockResource(win::LoadResource(library, manifest))),
        win::SizeofResource(library, manifest));
    EXPECT_NE(text.find("<assembly"), std::string::npos);
}

} // namespace
