/*
 * Runs XFile on files of the test's C: drive and checks answers, buffers, handles and the bytes on
 * disk, which plain Linux helpers write and read back. A read opens the file by itself, whereas a
 * write fails until CreateOrOpenFile has supplied a handle. The handle and its file position then
 * last from call to call, until CloseFile or the destructor gives the handle back.
 */
#include "system/files/XFile.h"
#include "platform/WinError.h"
#include "platform/com/Bstr.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/FileTestSupport.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

namespace {

using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;
using XFileTest = corvane::testing::FileTest;

TEST_F(XFileTest, ReadsOnFromWhereTheLastReadStopped) {
    writeLinuxFile(driveC() / "ten", "0123456789");
    XFile file(CXString("C:\\ten"));
    ByteBuffer buffer;
    win::DWORD read = 99;
    EXPECT_TRUE(file.ReadFromTheFile(7, 16, buffer, &read, false));
    EXPECT_EQ(read, 10u);
    // The buffer has the 16 bytes asked for although the file holds 10; the other six are zeros,
    // so the count in read tells which bytes are data.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("0123456789\0\0\0\0\0\0", 16));
    EXPECT_TRUE(file.ReadFromTheFile(7, 16, buffer, &read, false));
    EXPECT_EQ(read, 0u);
    EXPECT_NE(file.GetHandle(), win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(file.CloseFile());
    EXPECT_EQ(file.GetHandle(), win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(file.CloseFile());

    XFile missing(CXString("C:\\none"));
    ByteBuffer untouched{1, 2};
    EXPECT_FALSE(missing.ReadFromTheFile(7, 4, untouched, &read, false));
    EXPECT_EQ(untouched.size(), 2u);
}

TEST_F(XFileTest, WritesBytesTextAndBstrs) {
    XFile file(CXString("C:\\out"));
    unsigned char bytes[] = {'a', 'b'};
    EXPECT_FALSE(file.WriteToTheFile(2, bytes, 0)); // no handle yet
    ASSERT_TRUE(file.CreateOrOpenFile(win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                      win::FILE_ATTRIBUTE_NORMAL));
    // The third argument is a number of zero bytes to put before the data. Without data it adds
    // nothing, however large it is.
    EXPECT_TRUE(file.WriteToTheFile(0, bytes, 0xFFFFFFFFu));
    EXPECT_TRUE(file.WriteToTheFile(2, bytes, 4));
    EXPECT_FALSE(file.WriteToTheFile(2, bytes, 0x80000000u));
    EXPECT_TRUE(file.WriteToTheFile(CXString(u"Z"), 0));
    EXPECT_TRUE(file.WriteToTheFile(CXString(), 0));
    win::BSTR bstr = win::SysAllocString(u"hi");
    EXPECT_TRUE(file.WriteToTheFile(bstr, 0));
    win::SysFreeString(bstr);
    EXPECT_TRUE(file.CloseFile());
    // Four zeros and ab make 6 bytes, Z in UTF-16 takes 2 and hi takes 4: 12 in all. The empty and
    // refused writes left nothing.
    EXPECT_EQ(readLinuxFile(driveC() / "out"), std::string("\0\0\0\0abZ\0h\0i\0", 12));
    EXPECT_EQ(file.GetSizeOfFile(), 12u);
}

TEST_F(XFileTest, ClosesItsHandleWhenDestroyed) {
    const std::size_t before = win::HandleTable::process().openCount();
    {
        XFile file(CXString("C:\\made"));
        ASSERT_TRUE(file.CreateOrOpenFile(win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW,
                                          win::FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(win::HandleTable::process().openCount(), before + 1);
    }
    EXPECT_EQ(win::HandleTable::process().openCount(), before);
    XFile again(CXString("C:\\made"));
    // The file outlives the first object, so CREATE_NEW has to fail here.
    EXPECT_FALSE(again.CreateOrOpenFile(win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
    EXPECT_EQ(again.GetHandle(), win::INVALID_HANDLE_VALUE);
}

} // namespace
