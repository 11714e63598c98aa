// Disk files served to the Cabinet library through the C runtime's calls.
#include "compression/CabFile.h"
#include "compression/CabOpenFileInstance.h"
#include "platform/kernel/CrtFiles.h"
#include "platform/kernel/Files.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string utf8(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

class CabFileTest : public corvane::testing::FreshMachineTest {
protected:
    std::string name(const char* leaf) const { return (machineFolder() / leaf).string(); }
};

TEST_F(CabFileTest, ANameTooLongForTheAnsiBufferIsRefusedWithItsMessage) {
    CXString errors;
    // The constructor gives no sign of the failure: 300 characters do not fit, the object stays
    // without a name, and opening or deleting reports it.
    CabFile file(std::string(300, 'n').c_str(), &errors);
    // An arbitrary start value, to show that no error number is stored when the open fails for
    // want of a name.
    int error = 77;
    EXPECT_EQ(file.OpenCabFile(0x8000, 0x180, &error), -1);
    EXPECT_EQ(error, 77); // untouched
    EXPECT_EQ(utf8(errors),
              "CabFile::DoOpenCabFile(0x8000, 0x180): The filename hasn't been specified, yet! ");
    errors.Empty();
    EXPECT_EQ(file.DeleteCabFile(&error), -1);
    EXPECT_EQ(utf8(errors), "CabFile::DeleteCabFile(): The filename hasn't been specified, yet! ");
}

TEST_F(CabFileTest, TheExpansionFlagsCreateAWritableFileWhoseHandleOutlivesTheObject) {
    const std::string path = name("out.bin");
    int error = 0;
    CabAbstractFile::Handle handle = -1;
    {
        // Destroying this object leaves the handle open. A later object without a name can take
        // the handle over through AddInstance and go on seeking and closing with it.
        CabFile file(path.c_str(), nullptr);
        handle = file.OpenCabFile(0x8121, 0x180, &error);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(file.WriteCabFile(handle, "payload", 7, &error), 7u);
    }
    CabFile byHandle(CXString(), nullptr);
    byHandle.AddInstance(CabOpenFileInstance(handle));
    EXPECT_EQ(byHandle.SeekCabFile(handle, 0, 2, &error), 7);
    EXPECT_EQ(byHandle.DoCloseCabFile(handle, &error), 0);
    std::ifstream in(path, std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "payload");

    CXString errors;
    CabFile closed(CXString(), &errors);
    // The handle is not listed in this object and is already closed; the close still reaches the
    // runtime, which answers with errno 9.
    EXPECT_EQ(closed.DoCloseCabFile(handle, &error), -1);
    EXPECT_EQ(error, win::CRT_EBADF);
    EXPECT_NE(utf8(errors).find("_close returned -1! errno=9 "), std::string::npos) << utf8(errors);
}

TEST_F(CabFileTest, OpenInfoReportsTheDosTimeAndOnlyTheFourKeptAttributes) {
    const std::string path = name("in.txt");
    // The stream is a temporary and closes at the end of the statement, so the five bytes are
    // written before the file is opened.
    std::ofstream(path) << "hello";
    CabFile file(path.c_str(), nullptr);
    const CXString wide(path.c_str());
    win::SetFileAttributesW(wide, win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE);
    win::USHORT date = 0;
    win::USHORT time = 0;
    win::USHORT attributes = 0xFFFF;
    int error = 0;
    const CabAbstractFile::Handle handle = file.GetOpenInfo(&date, &time, &attributes, &error);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(attributes, win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE);
    // 0x27 is read-only, hidden, system and archive: 0x01 + 0x02 + 0x04 + 0x20.
    EXPECT_EQ(attributes & ~0x27, 0);
    // A DOS date keeps the years since 1980 in its top seven bits, so a new file gives at least
    // 40.
    EXPECT_GE(date >> 9, 2020 - 1980);
    char buffer[8] = {};
    // Asking for 8 bytes gives the 5 there are; the zeroed buffer ends the text for the
    // comparison.
    EXPECT_EQ(file.ReadCabFile(handle, buffer, 8, &error), 5u);
    EXPECT_STREQ(buffer, "hello");
    file.DoCloseCabFile(handle, &error);

    CXString errors;
    CabFile missing(name("missing").c_str(), &errors);
    EXPECT_EQ(missing.GetOpenInfo(&date, &time, &attributes, &error), -1);
    EXPECT_NE(utf8(errors).find("CabFile::GetOpenInfo(): Failed to open the file, '"),
              std::string::npos);
}

TEST_F(CabFileTest, ATemporaryNameIsReservedButNotLeftBehind) {
    CXString errors;
    CabFile maker(CXString(), &errors);
    char buffer[win::MAX_PATH];
    KlvUniquePtr<CabAbstractFile> made = maker.GetTempCabFile(buffer, sizeof buffer);
    ASSERT_TRUE(made) << utf8(errors);
    const std::string full = buffer;
    EXPECT_EQ(full.substr(full.rfind('\\') + 1).rfind("FCI", 0), 0u) << full;
    EXPECT_EQ(made->GetErrorTextTarget(), &errors);
    int error = 0;
    // Only the name is handed out, so deleting finds no file and fails with errno 2. The text
    // lands in errors because the new object shares the maker's target.
    EXPECT_EQ(made->DeleteCabFile(&error), -1); // nothing was left at the name
    EXPECT_EQ(error, win::CRT_ENOENT);
    EXPECT_NE(utf8(errors).find("remove -1! errno=2 "), std::string::npos);
}

TEST_F(CabFileTest, DeleteClosesTheListedHandlesAndRemovesTheFile) {
    const std::string path = name("gone.bin");
    CabFile file(path.c_str(), nullptr);
    int error = 0;
    ASSERT_NE(file.OpenCabFile(0x8121, 0x180, &error), -1);
    // The handle is still open here. It has to be closed first, since Windows normally refuses to
    // remove an open file, and it leaves the list of instances.
    EXPECT_EQ(file.DeleteCabFile(&error), 0);
    EXPECT_EQ(file.GetInstanceCount(), 0u);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
