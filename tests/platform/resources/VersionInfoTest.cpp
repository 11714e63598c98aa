/*
 * Reads version resources the way a Windows caller does: ask for the size, fetch the block, then
 * query values inside it by path. Three helpers wrap these steps and turn failure into an empty
 * block, a "<missing>" text or a zeroed structure, which the tests can compare directly. The tests
 * cover a fixture DLL, the library's own version, files without one, short or damaged blocks and
 * injected failures.
 */
#include "platform/resources/VersionInfo.h"
#include "FixturePaths.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace corvane::testing;

// Returns an empty vector when either step fails, so callers check empty() before querying. The
// size must come first, as it decides the allocation.
std::vector<win::BYTE> versionBlockOf(const std::u16string& path) {
    const win::DWORD size = win::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<win::BYTE> block(size);
    // The size test comes first and short-circuits, so no fetch is tried into an empty buffer.
    if (size == 0 || !win::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        block.clear();
    }
    return block;
}

// A failed query and a value of length zero both become "<missing>", so tests can't tell the two
// apart through this helper.
std::u16string textValue(const std::vector<win::BYTE>& block, const char16_t* query) {
    void* value = nullptr;
    win::UINT length = 0;
    if (!win::VerQueryValueW(block.data(), query, &value, &length) || length == 0) {
        return u"<missing>";
    }
    std::u16string text(length, u'\0');
    // For string values the length counts UTF-16 characters, hence the factor 2. It may include
    // the terminator, so the text is cut at the first NUL.
    std::memcpy(text.data(), value, length * 2);
    return text.substr(0, text.find(u'\0'));
}

// The path "\\" names the root, whose value is the fixed structure, with its length in bytes. If
// the query fails, the zeroed structure comes back and the signature or version checks expose it.
win::VS_FIXEDFILEINFO fixedInfo(const std::vector<win::BYTE>& block) {
    void* value = nullptr;
    win::UINT length = 0;
    win::VS_FIXEDFILEINFO info{};
    if (win::VerQueryValueW(block.data(), u"\\", &value, &length) && length == sizeof info) {
        // Copying avoids any reliance on the alignment of the value inside the byte block.
        std::memcpy(&info, value, sizeof info);
    }
    return info;
}

TEST(VersionInfo, TheFixedVersionAndTextsReadBackAsTheScriptWroteThem) {
    const std::vector<win::BYTE> block = versionBlockOf(windowsFormOf(kVersionedDll));
    ASSERT_FALSE(block.empty());
    const win::VS_FIXEDFILEINFO info = fixedInfo(block);
    EXPECT_EQ(info.dwSignature, win::kFixedFileInfoSignature);
    EXPECT_EQ(info.dwFileVersionMS, (10u << 16) | 20u);
    EXPECT_EQ(info.dwFileVersionLS, (30u << 16) | 40u);
    EXPECT_EQ(info.dwProductVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(info.dwProductVersionLS, (3u << 16) | 4u);

    void* value = nullptr;
    win::UINT length = 0;
    ASSERT_TRUE(win::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    win::DWORD translation = 0;
    std::memcpy(&translation, value, 4);
    // The 4 bytes are one pair of words, language first and code page second. Read as a
    // little-endian DWORD, the code page 1252 (0x04E4) lands in the high word, giving 0x04E40407.
    // The string table keys below spell the same pair language first: 040704E4.
    EXPECT_EQ(translation, (1252u << 16) | 0x0407u);

    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040704E4\\FileDescription"),
              u"Versioned fixture module");
    // The lower-case "e4" must reach the same table, as the keys compare without case.
    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040704e4\\FileVersion"), u"10.20.30.40");
    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040704E4\\CompanyName"), u"Kelvo");
    // First the whole table is absent, then just one key in an existing table; both have to end as
    // a missing value.
    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040904B0\\FileDescription"), u"<missing>");
    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040704E4\\ProductName"), u"<missing>");
}

TEST(VersionInfo, ThisLibraryAnswersWithItsEmbeddedVersion) {
    win::HMODULE library = nullptr;
    // An address inside the library identifies its module, whatever name or folder the library
    // file has.
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        reinterpret_cast<win::LPCWSTR>(&win::VerQueryValueW),
                                        &library));
    char16_t path[1024];
    ASSERT_GT(win::GetModuleFileNameW(library, path, 1024), 0u);
    const std::vector<win::BYTE> block = versionBlockOf(path);
    ASSERT_FALSE(block.empty());
    const win::VS_FIXEDFILEINFO info = fixedInfo(block);
    EXPECT_EQ(info.dwFileVersionMS, (8u << 16) | 158u);
    EXPECT_EQ(info.dwFileVersionLS, 0u);
    EXPECT_EQ(textValue(block, u"\\StringFileInfo\\040904B0\\FileDescription"),
              u"Corvane Utilities Library");
}

TEST(VersionInfo, FilesWithoutAVersionAreAnsweredWithTheirReason) {
    struct Case {
        std::u16string path;
        win::DWORD error;
    };
    // An XML file is no image, yet it gets the same error as a DLL without a version. A missing
    // file and a folder keep their own file errors.
    const Case cases[] = {
        {windowsFormOf(kUnversionedDll), win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {windowsFormOf(kFixtureFolder + "/Manifest.xml"), win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {windowsFormOf(kFixtureFolder + "/missing.dll"), win::ERROR_FILE_NOT_FOUND},
        {windowsFormOf(kFixtureFolder), win::ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Starts at a non-zero value, so the check below proves that the call clears it even when
        // it fails.
        win::DWORD handle = 7;
        EXPECT_EQ(win::GetFileVersionInfoSizeW(c.path.c_str(), &handle), 0u);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
}

TEST(VersionInfo, AShortBufferIsRefusedAndNothingOutsideTheBlockIsRead) {
    const std::u16string path = windowsFormOf(kVersionedDll);
    const win::DWORD size = win::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // One byte short is the tightest case: the buffer and the size passed agree, and the call must
    // refuse rather than write a partial block.
    std::vector<win::BYTE> small(size - 1);
    EXPECT_FALSE(win::GetFileVersionInfoW(path.c_str(), 0, size - 1, small.data()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    // A block whose nodes claim more than their parents hold answers nothing
    // beyond them.
    std::vector<win::BYTE> block = versionBlockOf(path);
    block.resize(block.size());
    // The first child node starts at 92: a 6-byte header and the 32-byte key "VS_VERSION_INFO"
    // make 38, padded to 40, plus 52 bytes of fixed information. The odd step of 37 lands on even
    // and odd offsets in turn, so length fields, keys and values can all be hit.
    for (std::size_t at = 92; at + 1 < block.size(); at += 37) {
        // Each round damages a fresh copy, so faults do not add up. On a length field the two
        // bytes claim 65535.
        std::vector<win::BYTE> damaged = block;
        damaged[at] = 0xFF;
        damaged[at + 1] = 0xFF;
        void* value = nullptr;
        win::UINT length = 0;
        // A query that fails is a fine answer to damage. One that succeeds must return a value
        // that ends within the buffer.
        if (win::VerQueryValueW(damaged.data(), u"\\StringFileInfo\\040704E4\\FileVersion", &value,
                                &length)) {
            const auto* start = static_cast<const win::BYTE*>(value);
            EXPECT_LE(start + length * 2, damaged.data() + damaged.size());
        }
    }
}

TEST(VersionInfo, InjectedFailuresReachTheCaller) {
    const std::u16string path = windowsFormOf(kVersionedDll);
    {
        // The inner scope ends the first injected failure before the second one is set up.
        const win::machine::ScopedFailure failure("GetFileVersionInfoSizeW",
                                                  win::ERROR_ACCESS_DENIED);
        EXPECT_EQ(win::GetFileVersionInfoSizeW(path.c_str(), nullptr), 0u);
        EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    }
    std::vector<win::BYTE> block(4096);
    const win::machine::ScopedFailure failure("GetFileVersionInfoW", win::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(win::GetFileVersionInfoW(path.c_str(), 0, 4096, block.data()));
}

} // namespace
