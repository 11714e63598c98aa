// The shell's memory stream and the global block under a COM memory stream:
// a private copy of the caller's bytes, which block GetHGlobalFromStream
// gives for which stream, and their fault points.
#include "platform/shell/MemoryStream.h"
#include "platform/WinError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rewinds first, so the result is the stream from its start wherever the position was. The read
// leaves the position behind the last byte, which is why a Write that follows appends. At most 64
// bytes are compared; a shorter stream still answers S_OK and is cut to the count read.
std::string contentsOf(win::IStream* stream) {
    win::LARGE_INTEGER start{};
    EXPECT_EQ(stream->Seek(start, win::STREAM_SEEK_SET, nullptr), win::S_OK);
    std::string bytes(64, '\0');
    win::ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<win::ULONG>(bytes.size()), &read), win::S_OK);
    bytes.resize(read);
    return bytes;
}

TEST(MemoryStream, HoldsACopyOfTheBytesThatGrowsWithWrites) {
    win::BYTE bytes[] = {'a', 'b', '\0', 'c'};
    win::ComPtr<win::IStream> stream =
        win::ComPtr<win::IStream>::attach(win::SHCreateMemStream(bytes, sizeof bytes));
    ASSERT_TRUE(stream);
    // Changes the caller's array after creation; the stream must still answer 'a', which it can
    // only do from its own copy.
    bytes[0] = 'z';
    // The length is given because the literal alone would end at the embedded NUL, giving "ab"
    // instead of four bytes.
    EXPECT_EQ(contentsOf(stream.get()), std::string("ab\0c", 4));
    win::ULONG written = 0;
    EXPECT_EQ(stream->Write("de", 2, &written), win::S_OK);
    EXPECT_EQ(contentsOf(stream.get()), std::string("ab\0cde", 6));

    // A null pointer with a count of 10 has no bytes to copy: the stream is made, but empty.
    win::ComPtr<win::IStream> empty =
        win::ComPtr<win::IStream>::attach(win::SHCreateMemStream(nullptr, 10));
    ASSERT_TRUE(empty);
    EXPECT_EQ(contentsOf(empty.get()), "");
}

TEST(MemoryStream, OnlyAStreamOnAGlobalBlockGivesItsBlock) {
    win::ComPtr<win::IStream> shell =
        win::ComPtr<win::IStream>::attach(win::SHCreateMemStream(nullptr, 0));
    // A non-null start value, so that the null found below must have been written by the failing
    // call.
    win::HGLOBAL block = reinterpret_cast<win::HGLOBAL>(1);
    EXPECT_EQ(win::GetHGlobalFromStream(shell.get(), &block), win::E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(win::GetHGlobalFromStream(nullptr, &block), win::E_INVALIDARG);

    win::ComPtr<win::IStream> global;
    // With a null handle the stream allocates its own block, and TRUE makes the last release free
    // it, so the test never frees the block it gets.
    ASSERT_EQ(win::CreateStreamOnHGlobal(nullptr, win::TRUE, global.put()), win::S_OK);
    EXPECT_EQ(global->Write("xyz", 3, nullptr), win::S_OK);
    ASSERT_EQ(win::GetHGlobalFromStream(global.get(), &block), win::S_OK);
    ASSERT_NE(block, nullptr);
    // The block may be larger than the three bytes written, so only a lower bound holds.
    EXPECT_GE(win::GlobalSize(block), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(win::GlobalLock(block)), 3), "xyz");
    win::GlobalUnlock(block);
    EXPECT_EQ(win::GetHGlobalFromStream(global.get(), nullptr), win::E_INVALIDARG);
}

TEST(MemoryStream, FaultPointsFailBothCalls) {
    {
        // The inner scope disarms this failure before the next one is armed.
        const win::machine::ScopedFailure failure("SHCreateMemStream",
                                                  win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(win::SHCreateMemStream(nullptr, 0), nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
    }
    win::ComPtr<win::IStream> global;
    ASSERT_EQ(win::CreateStreamOnHGlobal(nullptr, win::TRUE, global.put()), win::S_OK);
    const win::machine::ScopedFailure failure("GetHGlobalFromStream", win::ERROR_INVALID_HANDLE);
    win::HGLOBAL block = nullptr;
    // The armed Win32 code comes back wrapped as an HRESULT, and no block is handed out although
    // the stream has one.
    EXPECT_EQ(win::GetHGlobalFromStream(global.get(), &block),
              win::HRESULT_FROM_WIN32(win::ERROR_INVALID_HANDLE));
    EXPECT_EQ(block, nullptr);
}

} // namespace
