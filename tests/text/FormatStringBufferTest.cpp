/*
 * Checks the text buffer behind the formatter, which holds short text in a 1024-byte inline array
 * and moves it to a heap string when it grows too long. Bytes get in by append, by filling a raw
 * write space and committing it, through inlineSpace and commitInline, or from a temporary stream
 * that appends its output when it ends. The tests compare getText with a string built separately
 * and use isDynamic to pin down the length at which the switch happens. Bytes written to a raw
 * space join the text only with the commit.
 */
#include "text/format/FormatStringBuffer.h"
#include "text/format/TemporaryFormatStringBufferStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;
using InternalKelvoCP::TemporaryFormatStringBufferStream;

namespace {

// The letters repeat after 26 bytes, so lost or shifted bytes show in a comparison unless the
// shift is a multiple of 26. A different first letter for a second piece makes the seam visible.
std::string pattern(std::size_t length, char first = 'a') {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(first + i % 26);
    }
    return text;
}

// Returns void because ASSERT_LE leaves by a plain return. On failure nothing is copied or
// committed, but the calling test goes on.
void writeAt(Buffer& buffer, std::uint32_t wanted, const std::string& bytes) {
    char* space = buffer.getWriteSpace(wanted);
    // The extra byte is for the terminating NUL: 1023 bytes in an empty inline buffer need all
    // 1024.
    ASSERT_LE(bytes.size() + 1, buffer.getWriteSpaceSize());
    std::memcpy(space, bytes.data(), bytes.size());
    buffer.commitWriteSpace(static_cast<std::uint32_t>(bytes.size()));
}

struct AppendCase {
    std::size_t first;
    std::size_t second;
    bool dynamicAfterFirst;
    bool dynamicAfterSecond;
};

class AppendThresholds : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendThresholds, SwitchAtTheInlineLimitKeepsEveryByte) {
    const AppendCase& c = GetParam();
    const std::string first = pattern(c.first);
    const std::string second = pattern(c.second, 'A');
    Buffer buffer;
    buffer.append(first);
    EXPECT_EQ(buffer.isDynamic(), c.dynamicAfterFirst) << c.first << " bytes";
    buffer.append(second);
    EXPECT_EQ(buffer.isDynamic(), c.dynamicAfterSecond) << c.first << " + " << c.second;
    EXPECT_EQ(buffer.getUsedCount(), c.first + c.second);
    EXPECT_EQ(buffer.getText(), first + second);
}

// An append stays inline up to a total of 1022 bytes. So 1022 + 0 and 1021 + 1 stay, 1022 + 1 and
// 1021 + 2 switch at 1023, and 3000 + 3000 grows text that is already on the heap.
INSTANTIATE_TEST_SUITE_P(
    FormatStringBuffer, AppendThresholds,
    ::testing::Values(AppendCase{1022, 0, false, false}, AppendCase{1022, 1, false, true},
                      AppendCase{1021, 1, false, false}, AppendCase{1021, 2, false, true},
                      AppendCase{1023, 0, true, true}, AppendCase{0, 5000, false, true},
                      AppendCase{3000, 3000, true, true}));

TEST(FormatStringBuffer, StartsEmptyAndInline) {
    Buffer buffer;
    EXPECT_FALSE(buffer.isDynamic());
    EXPECT_EQ(buffer.getUsedCount(), 0u);
    EXPECT_EQ(buffer.getText(), "");
}

struct WriteSpaceCase {
    std::size_t textBefore;
    std::uint32_t wanted;
    bool dynamic;
    std::uint32_t size;
};

class InlineWriteSpace : public ::testing::TestWithParam<WriteSpaceCase> {};

TEST_P(InlineWriteSpace, OffersTheRestOfTheArrayOrSwitches) {
    const WriteSpaceCase& c = GetParam();
    Buffer buffer;
    buffer.append(pattern(c.textBefore));
    char* space = buffer.getWriteSpace(c.wanted);
    EXPECT_EQ(buffer.isDynamic(), c.dynamic) << c.textBefore << " used, " << c.wanted << " wanted";
    EXPECT_EQ(buffer.getWriteSpaceSize(), c.size) << c.textBefore << " used, " << c.wanted;
    // The space must begin directly behind the text, also when the request has just moved that
    // text to the heap.
    EXPECT_EQ(space, buffer.getText().data() + c.textBefore);
}

// Inline, the whole rest of the array is offered: 1024 - 900 = 124 bytes for a request of 10. A
// request switches once text plus wanted exceeds 1022, and the heap then offers the wanted count
// plus 64, as in 200 + 64 = 264 after 900 bytes.
INSTANTIATE_TEST_SUITE_P(FormatStringBuffer, InlineWriteSpace,
                         ::testing::Values(WriteSpaceCase{0, 256, false, 1024},
                                           WriteSpaceCase{0, 1022, false, 1024},
                                           WriteSpaceCase{100, 256, false, 924},
                                           WriteSpaceCase{0, 1023, true, 1023 + 64},
                                           WriteSpaceCase{900, 200, true, 200 + 64},
                                           WriteSpaceCase{900, 10, false, 124}));

TEST(FormatStringBuffer, DynamicWriteSpaceUsesSpareCapacityOrGrowsBySlack) {
    Buffer buffer;
    buffer.append(pattern(2000));
    const std::uint32_t small = 10;
    (void)buffer.getWriteSpace(4000);
    EXPECT_GE(buffer.getWriteSpaceSize(), 4000u + 64u);
    buffer.commitWriteSpace(0);
    EXPECT_EQ(buffer.getText(), pattern(2000));
    // The capacity grown for the large space is still there: all of it is offered.
    (void)buffer.getWriteSpace(small);
    EXPECT_GE(buffer.getWriteSpaceSize(), 4000u + 64u);
    buffer.commitWriteSpace(0);

    Buffer fresh;
    // Starting from an empty heap string, the sizes show the slack exactly: it equals the wanted
    // count but is capped at 64. So 30 gives 60 and 500 gives 564. Nothing is committed in
    // between, so the first space must not count as text.
    fresh.switchToDynamicString();
    (void)fresh.getWriteSpace(30);
    EXPECT_EQ(fresh.getWriteSpaceSize(), 30u + 30u);
    (void)fresh.getWriteSpace(500);
    EXPECT_EQ(fresh.getWriteSpaceSize(), 500u + 64u);
}

TEST(FormatStringBuffer, CommittedBytesJoinTheTextInBothStates) {
    Buffer inlineBuffer;
    inlineBuffer.append("ab", 2);
    writeAt(inlineBuffer, 256, "cde");
    inlineBuffer.append("f", 1);
    EXPECT_EQ(inlineBuffer.getText(), "abcdef");
    EXPECT_FALSE(inlineBuffer.isDynamic());

    Buffer dynamicBuffer;
    dynamicBuffer.append(pattern(1500));
    writeAt(dynamicBuffer, 256, "cde");
    dynamicBuffer.append("f", 1);
    EXPECT_EQ(dynamicBuffer.getText(), pattern(1500) + "cdef");
}

TEST(FormatStringBuffer, AbandonedWriteSpaceLeavesNoStrayBytes) {
    // With 10 bytes the first request stays inline and the second forces the switch (10 + 2000),
    // so the X bytes must not travel to the heap. With 1500 bytes both requests work on the heap
    // string.
    for (const std::size_t before : {std::size_t{10}, std::size_t{1500}}) {
        Buffer buffer;
        buffer.append(pattern(before));
        char* space = buffer.getWriteSpace(300);
        std::memset(space, 'X', buffer.getWriteSpaceSize());
        // A second request replaces the first; then nothing is committed.
        space = buffer.getWriteSpace(2000);
        std::memset(space, 'Y', buffer.getWriteSpaceSize());
        buffer.append("tail", 4);
        EXPECT_EQ(buffer.getText(), pattern(before) + "tail") << before << " bytes before";
    }
}

// Committing nothing brings the heap string back to the used count: the
// write space it had is gone, and the text ends where it did.
TEST(FormatStringBuffer, CommitOfNothingCutsTheHeapStringBack) {
    Buffer buffer;
    buffer.append(pattern(1500));
    char* space = buffer.getWriteSpace(700);
    ASSERT_GE(buffer.getWriteSpaceSize(), 700u);
    std::memset(space, 'X', buffer.getWriteSpaceSize());
    buffer.commitWriteSpace(0);
    // On the heap a new space must be requested after the commit. The inline half below still
    // reports 1024 - 10 = 1014, since the rest of the array stays on offer.
    EXPECT_EQ(buffer.getWriteSpaceSize(), 0u);
    EXPECT_EQ(buffer.getUsedCount(), 1500u);
    EXPECT_EQ(buffer.getText(), pattern(1500));
    EXPECT_EQ(buffer.getText().data()[1500], '\0');

    Buffer inlineBuffer;
    inlineBuffer.append(pattern(10));
    std::memset(inlineBuffer.getWriteSpace(256), 'X', 20);
    inlineBuffer.commitWriteSpace(0);
    EXPECT_EQ(inlineBuffer.getWriteSpaceSize(), 1014u);
    EXPECT_EQ(inlineBuffer.getText(), pattern(10));
    EXPECT_EQ(inlineBuffer.getText().data()[10], '\0');
}

// A write space can fill the inline array to its last byte but one; an
// empty append then changes nothing, a real one switches.
TEST(FormatStringBuffer, FullInlineArrayTakesAnEmptyAppendInPlace) {
    Buffer buffer;
    writeAt(buffer, 256, pattern(1023));
    EXPECT_EQ(buffer.getUsedCount(), 1023u);
    buffer.append("", 0);
    EXPECT_FALSE(buffer.isDynamic());
    buffer.append("!", 1);
    EXPECT_TRUE(buffer.isDynamic());
    EXPECT_EQ(buffer.getText(), pattern(1023) + "!");
}

TEST(FormatStringBuffer, CommitBeyondTheWriteSpaceIsCutToIt) {
    Buffer buffer;
    buffer.append(pattern(1000));
    (void)buffer.getWriteSpace(10);
    // 1000 bytes in use leave 24, one of them kept for the NUL, so the count stops at 1023. The 23
    // added bytes were never written, hence only the length is compared.
    buffer.commitWriteSpace(5000);
    EXPECT_EQ(buffer.getUsedCount(), 1023u);
    EXPECT_EQ(buffer.getText().size(), 1023u);
}

TEST(FormatStringBuffer, EmbeddedNulKeepsItsLengthAcrossTheSwitch) {
    const std::string withNul("a\0b", 3);
    Buffer buffer;
    buffer.append(withNul);
    buffer.append(pattern(1500));
    EXPECT_TRUE(buffer.isDynamic());
    EXPECT_EQ(buffer.getUsedCount(), 1503u);
    EXPECT_EQ(buffer.getText(), withNul + pattern(1500));
    // The write space starts right after the text, not after its first NUL.
    writeAt(buffer, 16, "zz");
    EXPECT_EQ(buffer.getText(), withNul + pattern(1500) + "zz");
}

TEST(FormatStringBuffer, MoveKeepsTheTextInBothStates) {
    // A short inline text, the longest that an append leaves inline, and a heap text. The "!"
    // added after the move takes the middle one to 1023 bytes, so the moved buffer must still be
    // able to switch.
    for (const std::size_t length : {std::size_t{12}, std::size_t{1022}, std::size_t{4000}}) {
        Buffer source;
        source.append(pattern(length));
        (void)source.getStreamBuffer();
        Buffer moved(std::move(source));
        EXPECT_EQ(moved.getText(), pattern(length)) << length << " bytes";
        EXPECT_EQ(moved.isDynamic(), length > 1022) << length << " bytes";
        EXPECT_EQ(source.getText(), "") << length << " bytes";
        moved.append("!", 1);
        EXPECT_EQ(moved.getText(), pattern(length) + "!") << length << " bytes";
    }
}

TEST(FormatStringBuffer, StreamTextIsAppendedWhenTheStreamEnds) {
    Buffer buffer;
    buffer.append("n=", 2);
    {
        TemporaryFormatStringBufferStream stream(buffer);
        stream << 42 << ' ' << 2.5;
    }
    { TemporaryFormatStringBufferStream silent(buffer); }
    {
        TemporaryFormatStringBufferStream stream(buffer);
        stream << std::hex << 255;
        // The stream still ends after this explicit flush. "ff" appears once in the expected text,
        // so the end must not append it again.
        stream.flushToDestination();
    }
    {
        // A fresh stream starts in the default state again.
        TemporaryFormatStringBufferStream stream(buffer);
        stream << ' ' << 255;
    }
    EXPECT_EQ(buffer.getText(), "n=42 2.5ff 255");
}

TEST(FormatStringBuffer, StreamTextSwitchesTheBufferWhenItDoesNotFit) {
    Buffer buffer;
    buffer.append(pattern(1020));
    {
        TemporaryFormatStringBufferStream stream(buffer);
        // 1020 + 5 = 1025 bytes, past the inline limit of 1022.
        stream << 12345;
    }
    EXPECT_TRUE(buffer.isDynamic());
    EXPECT_EQ(buffer.getText(), pattern(1020) + "12345");
}

} // namespace

namespace {

// The text taken in both states, with a write space that was never committed
// after it; the buffer is empty and usable afterwards.
TEST(FormatStringBuffer, TakeTextHandsOverExactlyTheTextAndEmptiesTheBuffer) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{1500}}) {
        Buffer buffer;
        std::string text = pattern(length);
        // Puts a NUL at index 5 or 750, so a take that measured by NUL would come back short. For
        // length 0 it only writes the empty string's terminator onto itself, which the standard
        // allows.
        text[length / 2] = length > 0 ? '\0' : text[0];
        buffer.append(text.data(), static_cast<std::uint32_t>(text.size()));
        // 3000 exceeds the inline limit, so at each length the first take finds the text on the
        // heap. The later take of "again" covers the inline state.
        std::memset(buffer.getWriteSpace(3000), 'X', 3000);
        EXPECT_EQ(buffer.takeText(), text) << length << " bytes";
        EXPECT_EQ(buffer.getUsedCount(), 0u);
        EXPECT_FALSE(buffer.isDynamic());
        EXPECT_EQ(buffer.getText(), "");
        buffer.append("again", 5);
        EXPECT_EQ(buffer.takeText(), "again");
    }
}

} // namespace

namespace {

// Short appends are copied without a call, in pieces that overlap: every
// length up to past the widest piece, one after the other.
TEST(FormatStringBuffer, ShortAppendsOfEveryLengthKeepEveryByte) {
    Buffer buffer;
    std::string expected;
    for (std::uint32_t length = 0; length <= 40; ++length) {
        const std::string piece = pattern(length, static_cast<char>('A' + length % 20));
        buffer.append(piece.data(), length);
        expected += piece;
        ASSERT_EQ(buffer.getText(), expected) << length;
    }
    // 0 + 1 + ... + 40 = 820 bytes, still below the limit.
    EXPECT_FALSE(buffer.isDynamic());
}

// A number rendered in place joins the text like an append; the space is
// refused once the text would not fit inline.
TEST(FormatStringBuffer, InlineSpaceIsOfferedOnlyWhileTheTextFits) {
    Buffer buffer;
    char* space = buffer.inlineSpace(11);
    ASSERT_NE(space, nullptr);
    std::memcpy(space, "42", 2);
    buffer.commitInline(2);
    EXPECT_EQ(buffer.getText(), "42");
    // Brings the text to 1012 bytes. Another 11 would make 1023, one too many, while 10 make
    // exactly 1022.
    buffer.append(pattern(1024 - 2 - 12));
    EXPECT_EQ(buffer.inlineSpace(11), nullptr);
    EXPECT_NE(buffer.inlineSpace(10), nullptr);
    buffer.switchToDynamicString();
    EXPECT_EQ(buffer.inlineSpace(1), nullptr);
}

} // namespace
