// Memory streams over global memory: reading, writing past the end, seeking,
// their size, clones, reference counts and the block's lifetime.
#include "platform/WinError.h"
#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace win;

// Seek takes its distance as a LARGE_INTEGER by value; a negative value moves towards the start.
LARGE_INTEGER offset(LONGLONG value) {
    LARGE_INTEGER move{};
    move.QuadPart = value;
    return move;
}

// Asks for the size without the name: STATFLAG_NONAME keeps pwcsName null, so there is no name
// string for the caller to free.
std::uint64_t sizeOf(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.pwcsName, nullptr);
    return stat.cbSize.QuadPart;
}

TEST(HGlobalStream, ReadsTheBlocksBytesAndStopsAtItsEnd) {
    const HGLOBAL memory = GlobalAlloc(GMEM_FIXED, 5);
    std::memcpy(GlobalLock(memory), "hello", 5);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, whose last Release frees it, so this test must not call
    // GlobalFree itself.
    ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);
    EXPECT_EQ(sizeOf(stream), 5u);
    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "hel");
    // Eight bytes are asked for and two are left: the call still succeeds and only the count
    // tells. At the very end it is S_OK with a count of 0, so a reading loop must stop on the
    // count and not on the status.
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "lo");
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Release(), 0u);
    // GlobalSize answers 0 for a handle that is no longer allocated, which is how the test sees
    // that the block is gone.
    EXPECT_EQ(GlobalSize(memory), 0u) << "deleted on release";
}

TEST(HGlobalStream, GrowsAMovableBlockAsWritesPassItsEnd) {
    IStream* stream = nullptr;
    // With a null handle the stream allocates a block of its own, which it can enlarge.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::string data(10000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats only every 256 bytes, and 6000 is not a multiple of 256, so a second
        // write that landed at the wrong place would not compare equal.
        data[i] = static_cast<char>(i * 7);
    }
    ULONG written = 0;
    ASSERT_EQ(stream->Write(data.data(), 6000, &written), S_OK);
    ASSERT_EQ(stream->Write(data.data() + 6000, 4000, &written), S_OK);
    EXPECT_EQ(written, 4000u);
    EXPECT_EQ(sizeOf(stream), 10000u);
    ULARGE_INTEGER position{};
    // The writes left the position at 10000, so reading without this seek would return nothing.
    ASSERT_EQ(stream->Seek(offset(0), STREAM_SEEK_SET, &position), S_OK);
    std::string back(10000, '\0');
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), 10000, &read), S_OK);
    EXPECT_EQ(read, 10000u);
    EXPECT_EQ(back, data);
    stream->Release();
}

TEST(HGlobalStream, AFixedBlockCannotGrowButIsWrittenInPlace) {
    // GPTR is fixed and zeroed memory. Its address is the handle, so the stream cannot move it to
    // a larger place; FALSE leaves the block with the test, which frees it at the end.
    const HGLOBAL memory = GlobalAlloc(GPTR, 4);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);
    ULONG written = 9;
    EXPECT_EQ(stream->Write("abcd", 4, &written), S_OK);
    // The position is 4 in a block of 4, so even one byte would need growth. The write is refused
    // as a whole and the count is set to 0, replacing the 4 of the write before.
    EXPECT_EQ(stream->Write("e", 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(std::memcmp(GlobalLock(memory), "abcd", 4), 0);
    stream->Release();
    EXPECT_EQ(GlobalSize(memory), 4u) << "kept: not deleted on release";
    GlobalFree(memory);
}

TEST(HGlobalStream, SeeksFromEachOriginAndRefusesPositionsBeforeTheStart) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write("0123456789", 10, nullptr);
    ULARGE_INTEGER position{};
    // The positions run 10 - 3 = 7, then 7 - 2 = 5; the next step, 5 - 6 = -1, would lie before
    // the start and is refused.
    EXPECT_EQ(stream->Seek(offset(-3), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 7u);
    EXPECT_EQ(stream->Seek(offset(-2), STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 5u);
    EXPECT_EQ(stream->Seek(offset(-6), STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    // The known origins are 0, 1 and 2, so 3 is the first value outside them.
    EXPECT_EQ(stream->Seek(offset(0), 3, &position), STG_E_INVALIDFUNCTION);
    char c = 0;
    ULONG read = 0;
    stream->Read(&c, 1, &read);
    EXPECT_EQ(c, '5') << "a refused seek leaves the position";
    stream->Release();
}

TEST(HGlobalStream, ClonesShareTheBytesAndKeepTheirOwnPosition) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write("abc", 3, nullptr);
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    stream->Release(); // the clone keeps the bytes alive
    ULARGE_INTEGER position{};
    // The position stood at 3 after the write, so the clone has to go back to the start before it
    // can read the text.
    clone->Seek(offset(0), STREAM_SEEK_SET, &position);
    char buffer[3] = {};
    ULONG read = 0;
    clone->Read(buffer, 3, &read);
    EXPECT_EQ(std::string(buffer, read), "abc");
    // The clone has a reference count of its own: one Release takes it to 0 although the first
    // stream was released separately.
    EXPECT_EQ(clone->Release(), 0u);
}

TEST(HGlobalStream, AnswersItsInterfacesAndCountsReferences) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    void* sequential = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, &sequential), S_OK);
    // QueryInterface added a reference, taking the count to 2, and this Release brings it back to
    // 1.
    EXPECT_EQ(static_cast<ISequentialStream*>(sequential)->Release(), 1u);
    void* unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // The creator and the unknown pointer hold one reference each, so this is the third. All of
    // them are then dropped through stream, because both pointers share the count of one object.
    EXPECT_EQ(stream->AddRef(), 3u);
    EXPECT_EQ(stream->Release(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A non-null start value shows that a failed QueryInterface sets the output to null.
    void* none = &unknown;
    EXPECT_EQ(stream->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(HGlobalStream, RefusesAMissingOutPointerOrAFreedBlock) {
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    GlobalFree(memory);
    // The variable's own address serves as a non-null filler that is never dereferenced; the
    // failing call must replace it with null.
    IStream* stream = reinterpret_cast<IStream*>(&stream);
    EXPECT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
}

TEST(HGlobalStream, ABlockFreedUnderTheStreamStaysReadable) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2);
    std::memcpy(GlobalLock(memory), "ok", 2);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // FALSE matters here: the test frees the block itself, so the stream must not free it again on
    // Release.
    ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);
    // GlobalFree answers null when it succeeds. From here on the handle is stale, and the read
    // below can only work if the stream does not depend on the handle still being allocated.
    ASSERT_EQ(GlobalFree(memory), nullptr);
    char buffer[2] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 2, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "ok");
    stream->Release();
}

} // namespace
