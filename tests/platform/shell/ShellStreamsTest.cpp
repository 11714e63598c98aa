// SHCreateStreamOnFileW: a read-only stream over a file of the stand-in,
// read, rewound and measured, and the refusals of what it does not do.
#include "platform/shell/ShellStreams.h"

#include "platform/WinError.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace win;

class ShellStreamsTest : public corvane::testing::FreshMachineTest {
protected:
    // The temporary ofstream is destroyed at the end of its statement, so the content is flushed
    // and the file closed before a stream opens it.
    std::u16string pathOf(const char* name, const std::string& content) {
        const std::filesystem::path file = machineFolder() / name;
        std::ofstream(file, std::ios::binary) << content;
        const std::string text = file.string();
        return std::u16string(text.begin(), text.end());
    }
};

// Reads from the current position, not from the start. The 3-byte chunk forces several reads:
// eight bytes come as 3, 3 and 2, and a count of 0 then ends the loop, as a failed read would.
std::string readAll(IStream& stream) {
    std::string bytes;
    char chunk[3];
    ULONG got = 0;
    while (SUCCEEDED(stream.Read(chunk, sizeof chunk, &got)) && got != 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

TEST_F(ShellStreamsTest, ReadsAFileSeeksWithinItAndTellsItsSize) {
    const std::u16string path = pathOf("data.bin", "abcdefgh");
    IStream* stream = nullptr;
    ASSERT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &stream), S_OK);
    EXPECT_EQ(readAll(*stream), "abcdefgh");
    LARGE_INTEGER move{};
    // Three back from the end of eight bytes is position 5, leaving "fgh".
    move.QuadPart = -3;
    ULARGE_INTEGER at{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 5u);
    EXPECT_EQ(readAll(*stream), "fgh");
    move.QuadPart = 0;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(readAll(*stream), "abcdefgh");
    // The stream stands at 8 after the full read, so moving by -100 would land before the start
    // and is refused.
    move.QuadPart = -100;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
    // 7 is none of the three seek origins.
    EXPECT_EQ(stream->Seek(move, 7, nullptr), STG_E_INVALIDFUNCTION);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 8u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    // Preset to 9, so the 0 below shows that the refused write reset the count.
    ULONG written = 9;
    EXPECT_EQ(stream->Write("x", 1, &written), static_cast<HRESULT>(0x80030005u));
    EXPECT_EQ(written, 0u);
    // A successful QueryInterface adds a reference, so both pointers have to be released.
    ISequentialStream* sequential = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)),
              S_OK);
    sequential->Release();
    stream->Release();
}

TEST_F(ShellStreamsTest, RefusesAMissingFileWritingModesAndNullArguments) {
    const std::u16string path = pathOf("there.bin", "x");
    // Non-null at first, so the null below must have been written by the failing call.
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(SHCreateStreamOnFileW((path + u".none").c_str(), STGM_READ, &stream),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(stream, nullptr);
    // The file exists, so these refusals come from the mode alone.
    for (const DWORD mode : {0x1u, 0x2u, 0x1000u}) {
        EXPECT_EQ(SHCreateStreamOnFileW(path.c_str(), mode, &stream), E_INVALIDARG) << mode;
    }
    EXPECT_EQ(SHCreateStreamOnFileW(nullptr, STGM_READ, &stream), E_INVALIDARG);
    EXPECT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READ, nullptr), E_INVALIDARG);
}

} // namespace
