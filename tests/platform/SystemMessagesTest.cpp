/*
 * FormatMessageW is checked for its texts, its buffer rules and its error codes, followed by the
 * heap functions that release what it allocates. Most cases go through systemText, which lets the
 * function allocate the text, copies it and frees the block, so a test handles plain strings only.
 * Blocks may cross between the Heap and Local functions: the tests free a message with LocalFree
 * and a LocalAlloc block with HeapFree.
 */
#include "platform/text/SystemMessages.h"
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The width mask replaces line ends by blanks, which is why the expected texts end in a blank
// rather than in "\r\n".
constexpr win::DWORD kOneLineFromSystem = win::FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                          win::FORMAT_MESSAGE_FROM_SYSTEM |
                                          win::FORMAT_MESSAGE_MAX_WIDTH_MASK;

// The text FormatMessageW allocates for the code, released on the process heap;
// empty when there is none.
std::u16string systemText(win::DWORD code, win::DWORD flags = kOneLineFromSystem,
                          win::DWORD language = win::LANG_USER_DEFAULT) {
    win::LPWSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of a new block through
    // this parameter, hence the cast of a pointer to the pointer. The flags passed in must include
    // it, or &buffer would be taken for the text buffer itself.
    const win::DWORD length = win::FormatMessageW(
        flags, nullptr, code, language, reinterpret_cast<win::LPWSTR>(&buffer), 0, nullptr);
    // On failure the pointer must still be null, so there is nothing to free, and no further
    // platform call disturbs the last error that FailuresSayWhy reads afterwards.
    if (length == 0) {
        EXPECT_EQ(buffer, nullptr);
        return {};
    }
    std::u16string text(buffer, length);
    EXPECT_EQ(buffer[length], u'\0');
    EXPECT_EQ(win::HeapFree(win::GetProcessHeap(), 0, buffer), win::TRUE);
    return text;
}

// Keeps the low byte of each unit, so it suits only the ASCII texts expected here.
std::string ascii(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

TEST(FormatMessageW, SystemTextsAreOneLineEndingInABlank) {
    // The codes are Win32 errors and, at the end, HRESULTs. 0x80070005 carries Win32 error 5 in
    // its low 16 bits and must give the same text as 5.
    const struct {
        win::DWORD code;
        const char* text;
    } cases[] = {
        {0, "The operation completed successfully. "},
        {2, "The system cannot find the file specified. "},
        {3, "The system cannot find the path specified. "},
        {5, "Access is denied. "},
        {6, "The handle is invalid. "},
        {8, "Not enough memory resources are available to process this command. "},
        {26, "The specified disk or diskette cannot be accessed. "},
        {87, "The parameter is incorrect. "},
        {122, "The data area passed to a system call is too small. "},
        {234, "More data is available. "},
        {1113, "No mapping for the Unicode character exists in the target multi-byte code page. "},
        {0x80070005u, "Access is denied. "},
        {0x80004005u, "Unspecified error "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii(systemText(c.code)), c.text) << "code " << c.code;
    }
}

TEST(FormatMessageW, WithoutAWidthTheTextKeepsItsLineEnd) {
    EXPECT_EQ(
        ascii(systemText(5, win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_SYSTEM |
                                win::FORMAT_MESSAGE_IGNORE_INSERTS)),
        "Access is denied.\r\n");
}

TEST(FormatMessageW, CallerBufferMustHoldTextAndTerminator) {
    const std::u16string expected = u"Access is denied. ";
    // The text has 18 units, so the buffer has 19. Offering 18 fails for want of the terminator;
    // offering 19 succeeds and returns 18, the length without it.
    std::u16string buffer(expected.size() + 1, u'x');
    const win::DWORD flags = win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_MAX_WIDTH_MASK;
    win::SetLastError(0);
    EXPECT_EQ(win::FormatMessageW(flags, nullptr, 5, 0, buffer.data(),
                                  static_cast<win::DWORD>(expected.size()), nullptr),
              0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(win::FormatMessageW(flags, nullptr, 5, 0, buffer.data(),
                                  static_cast<win::DWORD>(buffer.size()), nullptr),
              expected.size());
    EXPECT_EQ(buffer, expected + u'\0');
}

TEST(FormatMessageW, AllocatedBufferIsReleasedByLocalFreeToo) {
    win::LPWSTR buffer = nullptr;
    // When the function allocates, the size argument is a minimum for the block and not a limit,
    // so 256 is valid for this shorter text.
    ASSERT_NE(win::FormatMessageW(kOneLineFromSystem, nullptr, 2, 0,
                                  reinterpret_cast<win::LPWSTR>(&buffer), 256, nullptr),
              0u);
    // LocalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(win::LocalFree(reinterpret_cast<win::HLOCAL>(buffer)), nullptr);
}

TEST(FormatMessageW, FailuresSayWhy) {
    // The low byte of the flags is the line width. kOneLineFromSystem fills it completely, which
    // means no wrapping, whereas 40 asks for wrapped lines and is refused. Each row differs in
    // what is wrong, and `what` names it in the failure message.
    const struct {
        const char* what;
        win::DWORD flags;
        win::DWORD code;
        win::DWORD language;
        win::DWORD error;
    } cases[] = {
        {"code without a text", kOneLineFromSystem, 0x20000001u, 0x400,
         win::ERROR_MR_MID_NOT_FOUND},
        {"language not installed", kOneLineFromSystem, 5, 0x0407,
         win::ERROR_RESOURCE_LANG_NOT_FOUND},
        {"no source", win::FORMAT_MESSAGE_ALLOCATE_BUFFER, 5, 0x400, win::ERROR_INVALID_PARAMETER},
        {"from a string", kOneLineFromSystem | win::FORMAT_MESSAGE_FROM_STRING, 5, 0x400,
         win::ERROR_INVALID_PARAMETER},
        {"wrapping width",
         win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_SYSTEM | 40, 5, 0x400,
         win::ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Cleared for every row, so that a code left by the row before cannot satisfy the check.
        win::SetLastError(0);
        EXPECT_TRUE(systemText(c.code, c.flags, c.language).empty()) << c.what;
        EXPECT_EQ(win::GetLastError(), c.error) << c.what;
    }
}

TEST(Heap, ProcessHeapAndLocalBlocks) {
    auto* zeroed = static_cast<unsigned char*>(
        win::HeapAlloc(win::GetProcessHeap(), win::HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zeroed), 64), std::string(64, '\0'));
    win::SetLastError(0);
    // The block's own address is not a heap handle. The refused call must leave the block
    // allocated, because the next HeapFree releases it with success.
    EXPECT_EQ(win::HeapFree(reinterpret_cast<win::HANDLE>(zeroed), 0, zeroed), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::HeapFree(win::GetProcessHeap(), 0, zeroed), win::TRUE);
    // Freeing null counts as success on both the heap and the local side.
    EXPECT_EQ(win::HeapFree(win::GetProcessHeap(), 0, nullptr), win::TRUE);

    win::HLOCAL local = win::LocalAlloc(win::LPTR, 16);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(local), 16), std::string(16, '\0'));
    EXPECT_EQ(win::HeapFree(win::GetProcessHeap(), 0, local), win::TRUE);
    EXPECT_EQ(win::LocalFree(nullptr), nullptr);

    win::SetLastError(0);
    // Only a fixed block can be used directly as a pointer; a request for a movable one is refused
    // instead of being served as fixed.
    EXPECT_EQ(win::LocalAlloc(win::LMEM_MOVEABLE, 16), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

} // namespace
