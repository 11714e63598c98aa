// Memory buffers served as Cabinet files, their handles, and the process-wide
// table of Cabinet files.
#include "compression/CabBufferAsFile.h"
#include "compression/CabCompressionContext.h"
#include "compression/CabFile.h"
#include "compression/CabOpenBufferAsFileInstance.h"
#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"

#include "CompressionTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Handle = CabAbstractFile::Handle;
using corvane::testing::expectThrowsWith;

std::string utf8(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

// Builds the handle text expected in messages: 12345 becomes 0000000000003039, in capitals and
// without the 0x, which the callers add.
std::string pointerText(Handle handle) {
    char text[32];
    // The Windows form of "%p": the pointer's 16 hexadecimal digits.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(handle));
    return text;
}

TEST(CabBufferAsFile, AFixedSourceIsReadInPiecesUpToItsEnd) {
    const unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CXString errors;
    CabBufferAsFile file(CXString(u"src"), data, 10, &errors);
    int error = 0;
    const Handle handle = file.OpenCabFile(0, 0, &error);
    ASSERT_NE(handle, -1);
    unsigned char piece[4];
    // Ten bytes come as 4, 4 and 2; the end is then reported as 0 bytes, not as an error.
    for (const win::UINT expected : {4u, 4u, 2u, 0u}) {
        EXPECT_EQ(file.ReadCabFile(handle, piece, 4, &error), expected);
    }
    EXPECT_EQ(piece[1], 9);
    EXPECT_EQ(file.SeekCabFile(handle, 0, 2, &error), 10);
    EXPECT_EQ(file.ReadCabFile(handle, piece, 4, &error), 0u);
    EXPECT_TRUE(errors.IsEmpty());
}

TEST(CabBufferAsFile, AnIllegalSeekFailsWithError9AndKeepsThePosition) {
    const unsigned char data[10] = {};
    CXString errors;
    CabBufferAsFile file(CXString(u"src"), data, 10, &errors);
    int error = 0;
    const Handle handle = file.OpenCabFile(0, 0, &error);
    EXPECT_EQ(file.SeekCabFile(handle, 3, 0, &error), 3);
    // From position 3 these are -1 from the start, an unknown origin, and 3 - 4 = -1 from the
    // current place. Each must fail and leave the position at 3.
    for (const auto& [distance, origin] : {std::pair{-1, 0}, std::pair{0, 3}, std::pair{-4, 1}}) {
        errors.Empty();
        error = 0;
        EXPECT_EQ(file.SeekCabFile(handle, distance, origin, &error), -1);
        EXPECT_EQ(error, 9);
        EXPECT_EQ(utf8(errors), "CabBufferAsFile::SeekCabFile(0x" + pointerText(handle) + ", " +
                                    std::to_string(distance) + ", 0x" + std::to_string(origin) +
                                    "): illegal seek position results! ");
        EXPECT_EQ(file.GetOpenBufferAsFileInstance(handle).GetPosition(), 3);
    }
}

TEST(CabBufferAsFile, AGrowableFileGrowsAndItsEndFollowsTheLastWrite) {
    ByteBuffer target;
    CabBufferAsFile file(CXString(u"dst"), &target, nullptr);
    int error = 0;
    const Handle handle = file.OpenCabFile(0, 0, &error);
    const ByteBuffer hundred = corvane::testing::randomBytes(100, 1);
    EXPECT_EQ(file.WriteCabFile(handle, hundred.data(), 100, &error), 100u);
    EXPECT_EQ(target, hundred);
    EXPECT_EQ(file.SeekCabFile(handle, 10, 0, &error), 10);
    // Writing 5 bytes at 10 moves the file's end to 15, although the buffer keeps its 100 bytes.
    // The end is where the last write stopped, not the highest byte ever written, so the read of
    // 200 below returns 15.
    EXPECT_EQ(file.WriteCabFile(handle, "fives", 5, &error), 5u);
    EXPECT_EQ(target.size(), 100u);
    EXPECT_EQ(std::memcmp(target.data() + 10, "fives", 5), 0);
    EXPECT_EQ(file.SeekCabFile(handle, 0, 0, &error), 0);
    unsigned char all[200];
    EXPECT_EQ(file.ReadCabFile(handle, all, 200, &error), 15u);
}

TEST(CabBufferAsFile, AFixedBlockRefusesAWritePastItsSizeAndAReadOnlyOneEveryWrite) {
    unsigned char block[8] = {};
    CabBufferAsFile file(CXString(u"fixed"), block, 8, nullptr);
    int error = 0;
    const Handle handle = file.OpenCabFile(0, 0, &error);
    // Nine bytes do not fit into eight, so nothing at all is written and the position stays at 0,
    // as the next write shows. The result is -1 in the unsigned type.
    EXPECT_EQ(file.WriteCabFile(handle, "123456789", 9, &error), 0xFFFFFFFFu);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(file.WriteCabFile(handle, "1234", 4, &error), 4u);
    EXPECT_EQ(block[0], '1');

    // The const block makes the file read-only, so even a write that would fit is refused.
    const unsigned char input[8] = {};
    CabBufferAsFile readOnly(CXString(u"input"), input, 8, nullptr);
    const Handle other = readOnly.OpenCabFile(0, 0, &error);
    EXPECT_EQ(readOnly.WriteCabFile(other, "1", 1, &error), 0xFFFFFFFFu);
}

TEST(CabBufferAsFile, OpensGiveDistinctHandlesWithTheirOwnPositions) {
    const unsigned char data[4] = {'a', 'b', 'c', 'd'};
    CabBufferAsFile file(CXString(u"src"), data, 4, nullptr);
    int error = 0;
    const Handle first = file.OpenCabFile(0, 0, &error);
    const Handle second = file.OpenCabFile(0, 0, &error);
    EXPECT_NE(first, second);
    EXPECT_EQ(file.GetInstanceCount(), 2u);
    unsigned char byte = 0;
    file.ReadCabFile(first, &byte, 1, &error);
    file.ReadCabFile(first, &byte, 1, &error);
    file.ReadCabFile(second, &byte, 1, &error);
    EXPECT_EQ(byte, 'a');
    CabOpenBufferAsFileInstance& instance = file.GetOpenBufferAsFileInstance(first);
    EXPECT_EQ(instance.GetPosition(), 2);
    // A clone starts again at 0 instead of taking over position 2, and counts as a different
    // instance.
    KlvUniquePtr<CabAbstractOpenFileInstance> copy = instance.Clone();
    EXPECT_EQ(static_cast<CabOpenBufferAsFileInstance&>(*copy).GetPosition(), 0);
    EXPECT_FALSE(copy->IsSameInstance(instance));
    // A handle this object did not give out raises an exception instead of returning -1 as a
    // refused seek does.
    expectThrowsWith<CPExceptionFileOperationCompression>(
        [&] { file.ReadCabFile(12345, &byte, 1, &error); }, 50,
        "The specified file handle (0x" + pointerText(12345) +
            ") is not associated with this file object ('src').");
}

TEST(CabBufferAsFile, AFileWithoutABufferCannotBeOpened) {
    CXString errors;
    // The cast names the growable-buffer constructor. Construction succeeds; only the open fails,
    // and it must leave no instance behind.
    CabBufferAsFile file(CXString(u"none"), static_cast<ByteBuffer*>(nullptr), &errors);
    int error = 0;
    EXPECT_EQ(file.OpenCabFile(0, 0, &error), -1);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(file.GetInstanceCount(), 0u);
    EXPECT_EQ(utf8(errors),
              "CabBufferAsFile::DoOpenCabFile(): There's no buffer specified to serve as the "
              "pseudo-file (all possible buffer pointers are NULL)! ");
}

TEST(CabBufferAsFile, ATemporaryFileIsAFreshGrowableBuffer) {
    ByteBuffer unused;
    CXString errors;
    CabBufferAsFile maker(CXString(u"dummyfile"), &unused, &errors);
    char name[64];
    KlvUniquePtr<CabAbstractFile> made = maker.GetTempCabFile(name, sizeof name);
    ASSERT_TRUE(made);
    EXPECT_EQ(std::string(name).rfind("cbaf0x", 0), 0u) << name;
    EXPECT_EQ(utf8(made->GetName()), name);
    // This call overwrites name, so the two files are compared by the names they hold themselves.
    // The first is still alive, and the second must get a different name.
    KlvUniquePtr<CabAbstractFile> other = maker.GetTempCabFile(name, sizeof name);
    EXPECT_NE(utf8(other->GetName()), utf8(made->GetName()));
    EXPECT_EQ(made->GetErrorTextTarget(), &errors);

    // Four bytes cannot hold even the fixed start of the name; the result is then empty and the
    // reason goes to the maker's error text.
    char tiny[4];
    EXPECT_FALSE(maker.GetTempCabFile(tiny, sizeof tiny));
    EXPECT_NE(utf8(errors).find("CabBufferAsFile::GetTempCabFile(): Failed to copy the temporary "
                                "file name ('cbaf0x"),
              std::string::npos);
}

// A buffer file that counts its closes, for the close-all flag.
class CountingFile : public CabBufferAsFile {
public:
    // kData is static, so it exists already while the base class is built with its address;
    // closes_ is set only after the base.
    explicit CountingFile(int& closes)
        : CabBufferAsFile(CXString(u"counting"), kData, 1, nullptr), closes_(closes) {}
    // The clean-up has to run in this destructor. Once the base class destructor runs, virtual
    // calls no longer reach this class, and the closes would not be counted.
    ~CountingFile() override { DoCommonDestroy(); }
    int DoCloseCabFile(Handle, int*) override {
        ++closes_;
        return 0;
    }

private:
    static constexpr unsigned char kData[1] = {0};
    int& closes_;
};

TEST(CabAbstractFile, TheCloseAllFlagClosesEveryOpenInstanceOnce) {
    int closes = 0;
    {
        CountingFile file(closes);
        int error = 0;
        for (int i = 0; i < 3; ++i) {
            file.OpenCabFile(0, 0, &error);
        }
        file.SetCloseAllFlag(true);
    }
    // Three opens give three closes, made while the object was destroyed at the end of the block.
    EXPECT_EQ(closes, 3);
}

TEST(CabAbstractFile, ThePathPartEndsAtTheLastBackslash) {
    struct Case {
        const char16_t* name;
        const char* path;
    };
    // The backslash belongs to the path; a name without one has an empty path, which is still
    // copied successfully. Quotes are dropped together with what follows the closing one.
    const Case cases[] = {{u"C:\\dir\\file.cab", "C:\\dir\\"},
                          {u"file.cab", ""},
                          {u"\"C:\\quoted\\x\" y", "C:\\quoted\\"}};
    for (const Case& c : cases) {
        CabFile file(CXString(c.name), nullptr);
        EXPECT_EQ(utf8(file.GetPathPart()), c.path);
        char buffer[64];
        EXPECT_TRUE(file.CopyPathPart(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.path);
    }
}

class CabPseudoFileTableTest : public corvane::testing::FreshMachineTest {};

TEST_F(CabPseudoFileTableTest, OwnedFilesLiveUntilTheLastRelease) {
    // The count is process-wide: a use left over from before would keep the last release below
    // from emptying the table.
    ASSERT_EQ(CabPseudoFileTable::GetUseCount(), 0u);
    ByteBuffer kept;
    CabBufferAsFile notOwned(CXString(u"//Compressed-Data//"), &kept, nullptr);
    for (int i = 0; i < 3; ++i) {
        CabPseudoFileTable::Acquire();
    }
    {
        // The lock is held across both registrations and given back at the end of the block. The
        // flag says whether the table owns the file: false for the object on the stack, true for
        // the one made with new, which it takes over.
        CriticalResource::Lock hold(CabPseudoFileTable::Lock());
        CabPseudoFileTable::Register(&notOwned, false);
        CabPseudoFileTable::Register(new CabBufferAsFile(CXString(u"cbaf0x1"), &kept, nullptr),
                                     true);
    }
    CabPseudoFileTable::Release();
    CabPseudoFileTable::Release();
    EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 2u);
    EXPECT_EQ(CabPseudoFileTable::FindByName(CXString(u"cbaf0x1"))->GetName().Compare(u"cbaf0x1"),
              0);
    {
        // A listed name gives a reference to the registered file that does not own it. An unlisted
        // name gives a new disk file, and an unknown handle a nameless one with the handle already
        // listed. Their references own these two, so they go at the end of this block.
        KlvUniquePtr<CabFileReference> found =
            CabPseudoFileTable::GetFileForName("//Compressed-Data//", nullptr);
        EXPECT_EQ(found->GetFile(), &notOwned);
        EXPECT_FALSE(found->IsOwned());
        KlvUniquePtr<CabFileReference> unknown =
            CabPseudoFileTable::GetFileForName("C:\\elsewhere.cab", nullptr);
        EXPECT_TRUE(unknown->IsOwned());
        EXPECT_NE(dynamic_cast<CabFile*>(unknown->GetFile()), nullptr);
        KlvUniquePtr<CabFileReference> byHandle =
            CabPseudoFileTable::GetFileForHandle(777, nullptr);
        EXPECT_TRUE(byHandle->IsOwned());
        EXPECT_NE(byHandle->GetFile()->FindInstance(777), nullptr);
        EXPECT_TRUE(byHandle->GetFile()->GetName().IsEmpty());
    }
    // The last use empties the table: the owned file goes with it, the one on the stack is only
    // forgotten.
    CabPseudoFileTable::Release();
    EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
    EXPECT_EQ(CabPseudoFileTable::GetUseCount(), 0u);
    EXPECT_TRUE(CabPseudoFileTable::FindByName(CXString(u"cbaf0x1")) == nullptr);
}

TEST_F(CabPseudoFileTableTest, AHandleIsFoundInTheFileThatOpenedIt) {
    const unsigned char data[1] = {};
    CabBufferAsFile file(CXString(u"a"), data, 1, nullptr);
    CabPseudoFileTable::Acquire();
    {
        CriticalResource::Lock hold(CabPseudoFileTable::Lock());
        CabPseudoFileTable::Register(&file, false);
    }
    int error = 0;
    const Handle handle = file.OpenCabFile(0, 0, &error);
    // The handle was opened after the registration, so the table has to find it among the
    // instances its files hold at the time of the call.
    EXPECT_EQ(CabPseudoFileTable::GetFileForHandle(handle, nullptr)->GetFile(), &file);
    // This takes the entry out but leaves the file on the stack alone; the use is given back
    // separately.
    CabPseudoFileTable::RemoveByName("a");
    EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
    CabPseudoFileTable::Release();
}

} // namespace
