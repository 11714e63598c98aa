// The desktop helpers' moves of text and bytes: text resources as streams,
// the clipboard, and memory streams over buffers and files.
#include "system/desktop/WindowsDesktopUtilities.h"

#include "platform/com/Stream.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/LibraryLoadFlags.h"
#include "platform/kernel/Module.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace win;
using corvane::testing::ScopedUnitTestScope;

// Adds files in the test's own machine folder to the fresh machine, so the stream tests read real
// bytes from disk.
class DesktopStreams : public corvane::testing::FreshMachineTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = machineFolder() / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps line breaks as they are.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// Returns the whole content wherever the stream stands: it takes the size from Stat, goes back to
// the start and reads. The position is at the end afterwards.
std::string streamBytes(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::string bytes(stat.cbSize.QuadPart, '\0');
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Cuts the text to what was really read, so a short read shows up as a difference and not as
    // padding zeros.
    bytes.resize(read);
    return bytes;
}

// Gives repeatable bytes that include zeros and values above 127: 7, 38, 69 and so on, wrapping at
// 256. Index 8 gives 255 and index 9 gives 30. Because 31 is odd, the sequence repeats only after
// 256 bytes.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

// Loads the library as data, so its resources can be read without running its code. The caller has
// to free the handle.
HMODULE textModule() {
    return LoadLibraryExW(CXString(CORVANE_DESKTOP_TEXT_DLL), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

TEST_F(DesktopStreams, ATextResourceLosesItsCarriageReturnsAndEndsAtItsNul) {
    const HMODULE module = textModule();
    ASSERT_NE(module, nullptr);
    std::unique_ptr<std::istream> stream =
        WindowsDesktopUtilities::getWindowsResourceTextDataAsStream(module, 8, 10);
    ASSERT_NE(stream, nullptr);
    // Reads the stream to its end while the module is still loaded. The text has a bare line feed
    // and stops before the resource's null.
    const std::string text{std::istreambuf_iterator<char>(*stream), {}};
    EXPECT_EQ(text, "a\nb");
    FreeLibrary(module);
}

TEST_F(DesktopStreams, AMissingResourceIsReportedInsideAUnitTestScope) {
    const HMODULE module = textModule();
    ASSERT_NE(module, nullptr);
    // Outside a unit test scope a missing resource is simply a null stream; inside the scope below
    // the same request throws its report.
    EXPECT_EQ(WindowsDesktopUtilities::getWindowsResourceTextDataAsStream(module, 7, 10), nullptr);
    {
        ScopedUnitTestScope scope;
        try {
            WindowsDesktopUtilities::getWindowsResourceTextDataAsStream(module, 7, 10);
            FAIL() << "no report";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("getWindowsResourceTextDataAsStream(): ", 0), 0u) << message;
            EXPECT_NE(message.find(": failed ::FindResource(resourceNameID=7, resourceTypeID=10)"),
                      std::string::npos)
                << message;
        }
    }
    FreeLibrary(module);
}

TEST_F(DesktopStreams, TextGoesOnTheClipboardAsUnicode) {
    ASSERT_EQ(WindowsDesktopUtilities::PutStringOnClipboard(u"copied text", nullptr), TRUE);
    // Clipboard data can be read only while the clipboard is open. The handle stays the
    // clipboard's property, so it is unlocked afterwards but not freed.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HGLOBAL memory = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(memory))), u"copied text");
    GlobalUnlock(memory);
    // Eleven characters and the terminating null at two bytes each make 24 bytes.
    EXPECT_EQ(GlobalSize(memory), 24u);
    CloseClipboard();
    std::ifstream log(HeadlessDesktop::logPath());
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(logged.find("| copied text"), std::string::npos) << logged;
}

TEST_F(DesktopStreams, AClipboardHeldElsewhereIsNotTaken) {
    // This thread keeps the clipboard open while another one tries to write to it, so the attempt
    // meets a clipboard in use.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Starts as TRUE so that FALSE can only come from the call. The join makes the value ready to
    // read.
    int result = TRUE;
    std::thread([&] {
        result = WindowsDesktopUtilities::PutStringOnClipboard(u"x", nullptr);
    }).join();
    EXPECT_EQ(result, FALSE);
    CloseClipboard();
}

TEST_F(DesktopStreams, ABufferBecomesAStreamAtItsStart) {
    IStream* stream = nullptr;
    const unsigned char bytes[] = {1, 2, 3, 0, 5};
    // A null buffer and a length of zero are both refused before a stream is made, so there is
    // nothing to release after these two calls.
    EXPECT_FALSE(WindowsDesktopUtilities::CreateReadOnlyIStreamFromBuffer(&stream, nullptr, 5));
    EXPECT_FALSE(WindowsDesktopUtilities::CreateReadOnlyIStreamFromBuffer(&stream, bytes, 0));
    ASSERT_TRUE(WindowsDesktopUtilities::CreateReadOnlyIStreamFromBuffer(&stream, bytes, 5));
    char first = 0;
    ULONG read = 0;
    // Reads before any seek, which proves that the new stream stands at its start; streamBytes
    // goes back to the start itself and could not show this.
    stream->Read(&first, 1, &read);
    EXPECT_EQ(first, 1);
    // The zero in fourth place must not end the data: the length counts, not a terminator.
    EXPECT_EQ(streamBytes(stream), std::string(reinterpret_cast<const char*>(bytes), 5));
    // A count of zero shows that the caller held the only reference and that the helper kept none.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(DesktopStreams, AFileBecomesAStreamOfItsExactBytes) {
    const std::string bytes = patterned(10000);
    const std::string path = writeFile("data.bin", bytes);
    IStream* stream = nullptr;
    // The result is the number of bytes in the stream, so zero can stand for failure.
    ASSERT_EQ(
        WindowsDesktopUtilities::CreateReadOnlyIStreamFromFile(&stream, CXString(path.c_str())),
        10000u);
    EXPECT_EQ(streamBytes(stream), bytes);
    stream->Release();
}

TEST_F(DesktopStreams, AFolderAnEmptyOrAMissingFileGivesNoStream) {
    // Shared by the three refusals below and still null at the end, so none of them handed out a
    // stream that would have to be released.
    IStream* stream = nullptr;
    const std::string folder = machineFolder().string();
    EXPECT_EQ(
        WindowsDesktopUtilities::CreateReadOnlyIStreamFromFile(&stream, CXString(folder.c_str())),
        0u);
    const std::string empty = writeFile("empty.bin", "");
    EXPECT_EQ(
        WindowsDesktopUtilities::CreateReadOnlyIStreamFromFile(&stream, CXString(empty.c_str())),
        0u);
    const std::string missing = folder + "/missing.bin";
    EXPECT_EQ(
        WindowsDesktopUtilities::CreateReadOnlyIStreamFromFile(&stream, CXString(missing.c_str())),
        0u);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(DesktopStreams, FileContentsAreCopiedIntoAStreamInFull) {
    // One size that is no multiple of 4096 (two blocks and 1808 bytes), one of exactly 4096, and a
    // single byte, to cover whole and partial blocks.
    for (const std::size_t size : {std::size_t{10000}, std::size_t{4096}, std::size_t{1}}) {
        const std::string bytes = patterned(size);
        // The same file name serves each pass, because opening it for writing discards the earlier
        // content.
        const std::string path = writeFile("copy.bin", bytes);
        IStream* stream = nullptr;
        // TRUE ties the memory to the stream, so the final Release frees both.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        EXPECT_EQ(
            WindowsDesktopUtilities::CopyFileContentsToIStream(CXString(path.c_str()), stream),
            size);
        EXPECT_EQ(streamBytes(stream), bytes) << size;
        stream->Release();
    }
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // A file that cannot be opened copies nothing and returns 0. The stream still belongs to the
    // caller, who releases it as usual.
    EXPECT_EQ(WindowsDesktopUtilities::CopyFileContentsToIStream(CXString("/no/such/file"), stream),
              0u);
    stream->Release();
}

} // namespace
