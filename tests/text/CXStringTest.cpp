/*
 * Checks who owns the character block behind a CXString: which strings share a CXStringData, when
 * a write gives a string a block of its own, and what capacity a block gets. Sharing is observed
 * from outside, by comparing GetData pointers and reading nRefs, where a positive value counts
 * owners and -1 marks the shared empty block or a locked buffer. Static assertions first fix at
 * compile time that texts have no ==, != or <. Two tests then run threads, one for the balance of
 * the count and one for the memory order it gives to a later write.
 */
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The temporary is gone on return, yet the pointer stays usable: the empty block is not counted
// per owner, its nRefs stays at -1, so a dying empty string does not free it.
const CXStringData* emptyBlock() {
    return CXString().GetData();
}

// Built from the stored length and not from the terminator, so embedded NUL units take part in the
// comparison.
std::u16string textOf(const CXString& s) {
    return std::u16string(static_cast<const char16_t*>(s), static_cast<std::size_t>(s.GetLength()));
}

int refsOf(const CXString& s) {
    return s.GetData()->nRefs.load();
}

// Two texts compare through Compare and CompareNoCase only: the conversion to
// const WCHAR* must not turn ==, != or < into a comparison of two pointers.
template <typename Left, typename Right>
concept equalityComparable = requires(const Left& left, const Right& right) {
    left == right;
};
template <typename Left, typename Right>
concept inequalityComparable = requires(const Left& left, const Right& right) {
    left != right;
};
template <typename Left, typename Right>
concept ordered = requires(const Left& left, const Right& right) {
    left < right;
};
// True as soon as one of the three operators compiles, so a negated assertion demands that ==, !=
// and < are all missing for the pair.
template <typename Left, typename Right>
constexpr bool comparable =
    equalityComparable<Left, Right> || inequalityComparable<Left, Right> || ordered<Left, Right>;
static_assert(!comparable<CXString, CXString>);
static_assert(!comparable<CXString, const win::WCHAR*>);
// Both operand orders are asserted because a < declared or deleted for one order says nothing
// about the other.
static_assert(!comparable<const win::WCHAR*, CXString>);
// The pointer itself still compares, for the callers that mean the pointer.
static_assert(comparable<const win::WCHAR*, const win::WCHAR*>);

TEST(CXStringEmptyBlock, IsSharedByEveryEmptyString) {
    const CXString fromNull(static_cast<const char16_t*>(nullptr));
    const CXString fromEmptyText(u"");
    const CXString fromZeroCount(u"abc", 0);
    const CXString fromZeroRepeat(u'x', 0);
    for (const CXString* s : {&fromNull, &fromEmptyText, &fromZeroCount, &fromZeroRepeat}) {
        EXPECT_EQ(s->GetData(), emptyBlock());
    }
    EXPECT_EQ(emptyBlock()->nRefs.load(), -1);
    EXPECT_EQ(emptyBlock()->nAllocLength, 0);
    const CXString copy(fromNull);
    EXPECT_EQ(copy.GetData(), emptyBlock());
    EXPECT_EQ(emptyBlock()->nRefs.load(), -1);
    CXString empty;
    // Asking an empty string for no room gives the terminator of the shared block itself. Writing
    // through this pointer would change the text of other empty strings.
    EXPECT_EQ(*empty.GetBuffer(0), u'\0');
    EXPECT_EQ(empty.GetData(), emptyBlock());
}

TEST(CXStringCapacity, RequestsLandInTheirClass) {
    // The pairs sit on the edges of the capacity classes: 6 still fits the first class and 7 jumps
    // to 12. Above 512 there is no rounding, so 513 gets exactly 513.
    const std::vector<std::pair<int, int>> cases = {{1, 6},    {6, 6},     {7, 12},    {13, 16},
                                                    {17, 20},  {21, 24},   {25, 32},   {33, 64},
                                                    {65, 128}, {200, 256}, {512, 512}, {513, 513}};
    for (const auto& [request, capacity] : cases) {
        const CXString s(u'a', request);
        EXPECT_EQ(s.GetLength(), request);
        EXPECT_EQ(s.GetAllocLength(), capacity) << "request " << request;
        // The capacity does not include the terminator: a request of 6 has capacity 6 and still
        // holds a NUL at index 6.
        EXPECT_EQ(static_cast<const char16_t*>(s)[request], u'\0') << "request " << request;
    }
}

TEST(CXStringConstruction, CopiesTheGivenUnits) {
    const char16_t withNul[] = {u'a', u'\0', u'b'};
    const CXString counted(withNul, 3);
    EXPECT_EQ(counted.GetLength(), 3);
    EXPECT_EQ(textOf(counted), std::u16string(withNul, 3));
    EXPECT_EQ(textOf(CXString(u"hello")), u"hello");
    EXPECT_EQ(textOf(CXString(u'z', 3)), u"zzz");
    EXPECT_TRUE(CXString(u'z', -1).IsEmpty());
}

TEST(CXStringSharing, CopySharesUntilWritten) {
    CXString original(u"shared text");
    CXString copy(original);
    EXPECT_EQ(copy.GetData(), original.GetData());
    EXPECT_EQ(refsOf(original), 2);

    // The block has two owners, so the append has to go to a new one, and the original's count
    // falls from 2 to 1.
    copy += u'!';
    EXPECT_NE(copy.GetData(), original.GetData());
    EXPECT_EQ(textOf(original), u"shared text");
    EXPECT_EQ(textOf(copy), u"shared text!");
    EXPECT_EQ(refsOf(original), 1);

    CXString assigned;
    assigned = original;
    EXPECT_EQ(assigned.GetData(), original.GetData());
    assigned[0] = u'S'; // a write through the reference makes the block private first
    EXPECT_EQ(textOf(original), u"shared text");
    EXPECT_EQ(textOf(assigned), u"Shared text");
}

TEST(CXStringSharing, LockedBufferIsCopiedNeverShared) {
    CXString locked(u"abc");
    char16_t* characters = locked.LockBuffer();
    EXPECT_EQ(refsOf(locked), -1);
    // With a count of -1 the block cannot take another owner, so both copy construction and
    // assignment must duplicate the characters.
    const CXString copy(locked);
    CXString assigned(u"other");
    assigned = locked;
    EXPECT_NE(copy.GetData(), locked.GetData());
    EXPECT_NE(assigned.GetData(), locked.GetData());
    // Written through the raw pointer after the copies were made: a copy that shared the block
    // would now read "Xbc".
    characters[0] = u'X';
    EXPECT_EQ(textOf(copy), u"abc");
    EXPECT_EQ(textOf(assigned), u"abc");

    // Assigning into a locked buffer copies into it and keeps it locked.
    locked = copy;
    EXPECT_EQ(locked.GetData()->data(), characters);
    EXPECT_EQ(refsOf(locked), -1);
    locked.UnlockBuffer();
    EXPECT_EQ(refsOf(locked), 1);
}

TEST(CXStringSharing, UnlockingASharedBlockKeepsItsCount) {
    CXString first(u"abc");
    const CXString second(first);
    // Unlocking without a lock must not set the count to 1. That would forget the second owner,
    // and the block could be freed while still in use.
    first.UnlockBuffer();
    EXPECT_EQ(refsOf(first), 2);
}

TEST(CXStringSharing, CopiesMayLiveInDifferentThreads) {
    const CXString original(u"in many threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&original] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass adds two owners and drops both, so the four threads make 160000
                // increments and as many decrements on one count. A lost update would leave a
                // value other than 1 after the joins.
                CXString copy(original);
                CXString another;
                another = copy;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refsOf(original), 1);
}

// A co-owner in another thread reads the shared text and lets its copy go; the
// remaining owner then writes in place. The only signal between them is a
// relaxed flag, so the write is ordered after the reads only by the count
// itself (ThreadSanitizer reports a race when it is not).
TEST(CXStringSharing, AWriterAfterAFormerCoOwnerSeesItsReadsDone) {
    for (int round = 0; round < 50; ++round) {
        CXString owner(u"shared text");
        std::atomic<bool> released{false};
        int sum = 0;
        // The copy is made in this thread, before the reader starts, so the block already has two
        // owners when the wait below begins.
        std::thread reader([copy = CXString(owner), &released, &sum]() mutable {
            for (int i = 0; i < copy.GetLength(); ++i) {
                sum += copy.GetAt(i);
            }
            // Move assignment swaps, so the shared block passes to the temporary and is released
            // when that dies at the end of this statement, before the flag is set.
            copy = CXString();
            released.store(true, std::memory_order_relaxed);
        });
        // Waiting on the flag and not on join matters: join would itself order the reads before
        // the write and hide a count that fails to do so.
        while (!released.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        owner.SetAt(0, u'S');
        EXPECT_EQ(std::u16string(static_cast<const win::WCHAR*>(owner)), u"Shared text");
        reader.join();
        EXPECT_GT(sum, 0);
    }
}

TEST(CXStringMove, TakesThePointerAndSwapsOnAssignment) {
    CXString source(u"moved");
    const CXStringData* block = source.GetData();
    CXString target(std::move(source));
    EXPECT_EQ(target.GetData(), block);
    EXPECT_EQ(source.GetData(), emptyBlock()); // NOLINT(bugprone-use-after-move)

    CXString other(u"other");
    // Assignment from an rvalue exchanges the two blocks, so the moved-from string holds the old
    // text "other" and is not empty, unlike after move construction.
    other = std::move(target);
    EXPECT_EQ(textOf(other), u"moved");
    EXPECT_EQ(textOf(target), u"other"); // NOLINT(bugprone-use-after-move)
}

TEST(CXStringAssignment, ReusesAPrivateBlockAndSurvivesAliasing) {
    CXString s(u"abcdef");
    const CXStringData* block = s.GetData();
    // One owner and room for two units: the existing block is overwritten, not replaced.
    s = u"xy";
    EXPECT_EQ(s.GetData(), block);
    EXPECT_EQ(textOf(s), u"xy");
    s = u'q';
    EXPECT_EQ(s.GetData(), block);
    EXPECT_EQ(textOf(s), u"q");

    CXString alias(u"0123456789abcdefghij"); // capacity 20: fits in place
    // Source and destination overlap: 15 units move down by 5 within the same block, so the copy
    // must allow for overlap.
    alias = static_cast<const char16_t*>(alias) + 5;
    EXPECT_EQ(textOf(alias), u"56789abcdefghij");

    CXString shared(u"0123456789");
    const CXString keeper(shared);
    shared = static_cast<const char16_t*>(shared) + 3; // shared: goes to a new block
    EXPECT_EQ(textOf(shared), u"3456789");
    EXPECT_EQ(textOf(keeper), u"0123456789");

    CXString fromEmpty(u"abc");
    fromEmpty = CXString();
    EXPECT_TRUE(fromEmpty.IsEmpty());
    EXPECT_EQ(static_cast<const char16_t*>(fromEmpty)[0], u'\0');
}

TEST(CXStringConcatenation, JoinsInOrder) {
    const CXString ab(u"ab");
    const CXString empty;
    EXPECT_EQ(textOf(ab + CXString(u"cd")), u"abcd");
    EXPECT_EQ(textOf(ab + u"cd"), u"abcd");
    EXPECT_EQ(textOf(u"cd" + ab), u"cdab");
    EXPECT_EQ(textOf(ab + u'c'), u"abc");
    EXPECT_EQ(textOf(u'c' + ab), u"cab");
    EXPECT_EQ(textOf(ab + static_cast<const char16_t*>(nullptr)), u"ab");
    EXPECT_EQ((empty + u"").GetData(), emptyBlock());
}

TEST(CXStringConcatenation, AppendsInPlaceUntilTheClassIsFull) {
    // Three units get capacity 6, so a fourth fits in place. The string of six below is full, and
    // its seventh unit moves it to the class of 12.
    CXString three(u"abc");
    const CXStringData* block = three.GetData();
    three += u'd';
    EXPECT_EQ(three.GetData(), block);

    CXString six(u"abcdef");
    six += u'g';
    EXPECT_EQ(six.GetAllocLength(), 12);
    EXPECT_EQ(textOf(six), u"abcdefg");

    CXString self(u"xyz");
    // Three plus three units fit capacity 6 exactly, so the text is appended while it is also the
    // source. The next doubling needs 12 and leaves the block.
    self += self;
    EXPECT_EQ(textOf(self), u"xyzxyz");
    self += self; // does not fit: the joined text is built from the old block
    EXPECT_EQ(textOf(self), u"xyzxyzxyzxyz");

    CXString unchanged(u"q");
    unchanged += static_cast<const char16_t*>(nullptr);
    unchanged += u"";
    EXPECT_EQ(textOf(unchanged), u"q");

    CXString big(u'x', 600);
    big += u'y';
    EXPECT_EQ(big.GetAllocLength(), 601);
}

TEST(CXStringRawBuffer, ReleaseBufferMeasuresOrSetsTheLength) {
    CXString s;
    char16_t* buffer = s.GetBuffer(10);
    EXPECT_GE(s.GetAllocLength(), 10);
    buffer[0] = u'h';
    buffer[1] = u'i';
    buffer[2] = u'\0';
    // Writes through the raw pointer do not update the length. Passing -1 measures up to the first
    // NUL, here at index 2, so the buffer must hold one by then.
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(textOf(s), u"hi");

    buffer = s.GetBufferSetLength(5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(buffer[5], u'\0');
    s.ReleaseBuffer(1);
    EXPECT_EQ(textOf(s), u"h");

    // A length beyond the capacity cannot move the terminator out of the block.
    s.ReleaseBuffer(1000);
    EXPECT_EQ(s.GetLength(), s.GetAllocLength());
}

TEST(CXStringRawBuffer, GetBufferOfASharedStringIsPrivate) {
    CXString original(u"abc");
    CXString copy(original);
    // A request for no room still has to detach the block and carry over the three existing units,
    // since the caller may write to them.
    char16_t* buffer = copy.GetBuffer(0);
    buffer[0] = u'X';
    EXPECT_EQ(textOf(original), u"abc");
    EXPECT_EQ(textOf(copy), u"Xbc");
    EXPECT_EQ(copy.GetLength(), 3);
}

TEST(CXStringRawBuffer, FreeExtraShrinksToTheClassOfTheLength) {
    CXString s(u'a', 100);
    // Shortening the text keeps the block of 128 units that 100 asked for. FreeExtra then moves
    // the three units to the smallest class, 6.
    s.ReleaseBuffer(3);
    s.FreeExtra();
    EXPECT_EQ(s.GetAllocLength(), 6);
    EXPECT_EQ(textOf(s), u"aaa");
    s.ReleaseBuffer(0);
    s.FreeExtra();
    EXPECT_EQ(s.GetData(), emptyBlock());
}

TEST(CXStringStatics, SafeStrlenTakesNull) {
    EXPECT_EQ(CXString::SafeStrlen(nullptr), 0);
    EXPECT_EQ(CXString::SafeStrlen(u"four"), 4);
    EXPECT_EQ(CXString::SafeStrlenA(nullptr), 0);
    EXPECT_EQ(CXString::SafeStrlenA("four"), 4);
}

} // namespace
