/*
 * Checks how FormatMessageW expands a text supplied by the caller: numbered inserts with
 * printf-like formats, percent escapes, line breaks, and the cases it refuses. The helper
 * fromString turns its variadic arguments into the va_list that the call wants and returns length,
 * last error and text together; expand adds the checks for plain success. The buffer allocated by
 * the call is released inside the helper, so its callers hold a copy.
 */
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/text/SystemMessages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

struct Message {
    win::DWORD length;
    win::DWORD error;
    std::u16string text;
};

// FormatMessageW on a caller's string into a buffer it allocates.
Message fromString(win::DWORD extraFlags, const char16_t* source, ...) {
    std::va_list arguments;
    va_start(arguments, source);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
    // to fill in, hence the cast below. It starts as null, so a failed call gives an empty text.
    char16_t* buffer = nullptr;
    win::SetLastError(0);
    const win::DWORD length = win::FormatMessageW(
        win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_STRING | extraFlags, source,
        0, 0, reinterpret_cast<win::LPWSTR>(&buffer), 0, &arguments);
    va_end(arguments);
    // Error and text are taken before LocalFree, which could change the one and ends the life of
    // the other.
    Message message{length, win::GetLastError(), buffer == nullptr ? u"" : buffer};
    win::LocalFree(reinterpret_cast<win::HLOCAL>(buffer));
    return message;
}

std::u16string expand(const char16_t* source, const char16_t* first = nullptr,
                      const char16_t* second = nullptr) {
    const Message message = fromString(0, source, first, second);
    EXPECT_EQ(message.error, 0u);
    EXPECT_EQ(message.length, message.text.size());
    return message.text;
}

TEST(FormatMessageFromString, ExpandsInsertsInAnyOrder) {
    EXPECT_EQ(expand(u"%1 and %2", u"this", u"that"), u"this and that");
    EXPECT_EQ(expand(u"%2, %1, %2", u"one", u"two"), u"two, one, two");
    EXPECT_EQ(expand(u"no inserts"), u"no inserts");
    EXPECT_EQ(fromString(0, u"%1!d! of %2!04X!", 7, 255u).text, u"7 of 00FF");
    // The star takes its width from the argument before the text: a width of 5 puts three spaces
    // before ab.
    EXPECT_EQ(fromString(0, u"[%1!*s!]", 5, u"ab").text, u"[   ab]");
    // In a wide format, S stands for a narrow string and ls for a wide one.
    EXPECT_EQ(fromString(0, u"%1!S! %2!ls!", "narrow", u"wide").text, u"narrow wide");
    // Both digits belong to the number, so this is the tenth insert and not the first followed by
    // a zero.
    EXPECT_EQ(
        fromString(0, u"%10", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"ten").text,
        u"ten");
}

TEST(FormatMessageFromString, ProcessesEscapesAndLineBreaks) {
    EXPECT_EQ(expand(u"a%nb%tc%rd"), u"a\r\nb\tc\rd");
    // A percent sign before a character without special meaning yields that character, so percent
    // and space give a second space and %q gives q.
    EXPECT_EQ(expand(u"100%% %. %! % x%q"), u"100% . ! \u0020xq");
    // %0 ends the message, and the rest of the source is dropped.
    EXPECT_EQ(expand(u"stop%0here"), u"stop");
    EXPECT_EQ(expand(u"line one\r\nline two"), u"line one\r\nline two");
    // The width mask turns line breaks in the source into spaces, while an explicit %n still
    // starts a new line.
    EXPECT_EQ(fromString(win::FORMAT_MESSAGE_MAX_WIDTH_MASK, u"one\r\ntwo\nthree%nfour").text,
              u"one two three\r\nfour");
    EXPECT_EQ(fromString(win::FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d!%n").text,
              u"%1 and %2!d!\r\n");
}

// A second conversion in an insert's conversion specification would take the next
// insert's value (here the number 7) as a text pointer.
TEST(FormatMessageFromString, RefusesASecondConversionInAnInsert) {
    const Message message = fromString(0, u"%1!d%s! and %2!d!", 5, 7);
    EXPECT_EQ(message.length, 0u);
    EXPECT_EQ(message.error, win::ERROR_INVALID_PARAMETER);
    // A doubled percent sign takes no argument, so it is allowed and 7 still reaches the second
    // insert.
    EXPECT_EQ(fromString(0, u"%1!d%%! and %2!d!", 5, 7).text, u"5% and 7");
    EXPECT_EQ(fromString(win::FORMAT_MESSAGE_IGNORE_INSERTS, u"%1!d%s!").text, u"%1!d%s!");
}

TEST(FormatMessageFromString, FailsForBadInsertsAndBuffers) {
    for (const char16_t* source : {u"%1!d", u"%1!!", u"%1!n!", u"%1!f!", u"%1!q!", u"%1!d%!"}) {
        // An n conversion would store a count through its argument. Passing the address of target
        // shows, by the 5 that stays, that nothing was written.
        int target = 5;
        const Message message = fromString(0, source, &target);
        EXPECT_EQ(message.length, 0u);
        EXPECT_EQ(message.error, win::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(target, 5);
    }
    // The text may come from the caller or from the system, but not from both at once.
    EXPECT_EQ(fromString(win::FORMAT_MESSAGE_FROM_SYSTEM, u"x").error,
              win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(fromString(40, u"x").error, win::ERROR_INVALID_PARAMETER);

    win::SetLastError(0);
    EXPECT_EQ(
        win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
                            u"%1", 0, 0, nullptr, 0, nullptr),
        0u);
    // The insert needs an argument but the list is null, so the call fails and the pointer stays
    // null.
    char16_t* buffer = nullptr;
    EXPECT_EQ(
        win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
                            u"%1", 0, 0, reinterpret_cast<win::LPWSTR>(&buffer), 0, nullptr),
        0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(buffer, nullptr);

    // The text has 8 characters and needs 9 with its NUL; the length returned on success leaves
    // the NUL out.
    char16_t small[4];
    EXPECT_EQ(
        win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING, u"too long", 0, 0, small, 4, nullptr),
        0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    char16_t enough[9];
    EXPECT_EQ(
        win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING, u"too long", 0, 0, enough, 9, nullptr),
        8u);
    EXPECT_EQ(std::u16string(enough), u"too long");
}

} // namespace
