// The stand-in's cabinet engine (FCI, FDI) over C-runtime files, checked
// against the real peers: cabinets written here are listed and extracted by
// cabextract and gcab, and cabinets gcab writes expand here.
#include "platform/cabinet/CabinetChecksum.h"
#include "platform/cabinet/Fci.h"
#include "platform/cabinet/Fdi.h"
#include "platform/kernel/CrtFiles.h"

#include "CabinetPeers.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using corvane::testing::peerIsInstalled;
using corvane::testing::quoted;
using corvane::testing::readWholeFile;
using corvane::testing::runCommand;
using corvane::testing::writeWholeFile;

// Makes count bytes that compress well but not trivially: repeated words with a random byte after
// roughly one word in seven. The same seed gives the same bytes on each run, so a failure can be
// repeated.
Bytes textLike(std::size_t count, unsigned seed) {
    static const char* const words[] = {"tray ", "duplex ", "staple ", "A4 ", "queue\n", "job "};
    std::mt19937 engine(seed);
    Bytes bytes;
    while (bytes.size() < count) {
        const char* word = words[engine() % 6];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if (engine() % 7 == 0) {
            bytes.push_back(static_cast<unsigned char>(engine()));
        }
    }
    // The last word or random byte may run past count, so the surplus is cut off.
    bytes.resize(count);
    return bytes;
}

// ---- FCI over C-runtime files ----------------------------------------------

struct FciHarness {
    // Where fciTemp places its files; writeCabinet sets it before FCICreate, which already asks
    // for a temporary name.
    fs::path folder;
    // Counts the names handed out. A new harness starts with fci-temp-1, and two tests rely on
    // that name.
    int temps = 0;
    // Stored names in the order in which FCI reported them as placed.
    std::vector<std::string> placed;
    // Counts opens with _O_EXCL, which fail if the name already exists.
    int tempCreatedExclusively = 0;
};

// This pair supplies memory to both the FCI and the FDI contexts.
void* allocate(win::ULONG size) {
    return std::malloc(size);
}
void release(void* block) {
    std::free(block);
}
// FCI hands back in pv the harness given to FCICreate. A failed open stays -1 when widened, and
// errno travels through err, so that a test can find its value in the error structure.
win::INT_PTR fciOpen(char* name, int flags, int mode, int* err, void* pv) {
    auto* harness = static_cast<FciHarness*>(pv);
    if ((flags & win::_O_EXCL) != 0) {
        ++harness->tempCreatedExclusively;
    }
    const int fd = win::_open(name, flags, mode);
    *err = *win::_errno();
    return fd;
}
// A failed read returns -1, which the cast turns into the largest UINT, the value FCI takes as an
// error. Writing works the same way.
win::UINT fciRead(win::INT_PTR hf, void* memory, win::UINT cb, int* err, void*) {
    const int got = win::_read(static_cast<int>(hf), memory, cb);
    *err = *win::_errno();
    return static_cast<win::UINT>(got);
}
win::UINT fciWrite(win::INT_PTR hf, void* memory, win::UINT cb, int* err, void*) {
    const int put = win::_write(static_cast<int>(hf), memory, cb);
    *err = *win::_errno();
    return static_cast<win::UINT>(put);
}
int fciClose(win::INT_PTR hf, int* err, void*) {
    const int result = win::_close(static_cast<int>(hf));
    *err = *win::_errno();
    return result;
}
win::LONG fciSeek(win::INT_PTR hf, win::LONG distance, int origin, int* err, void*) {
    const win::LONG result = win::_lseek(static_cast<int>(hf), distance, origin);
    *err = *win::_errno();
    return result;
}
int fciDelete(char* name, int* err, void*) {
    const int result = win::remove(name);
    *err = *win::_errno();
    return result;
}
// Gives FCI a new name below the harness folder on each call. It does not create the file; FCI
// does that through fciOpen.
win::BOOL fciTemp(char* buffer, int size, void* pv) {
    auto* harness = static_cast<FciHarness*>(pv);
    const std::string name =
        (harness->folder / ("fci-temp-" + std::to_string(++harness->temps))).string();
    // The terminator needs room too, so a name of exactly size characters is already too long.
    if (static_cast<int>(name.size()) >= size) {
        return win::FALSE;
    }
    std::strcpy(buffer, name.c_str());
    return win::TRUE;
}
// FCI calls this for each file it has placed in the cabinet; returning 0 lets it go on.
int placed(win::PCCAB, char* file, win::LONG, win::BOOL, void* pv) {
    static_cast<FciHarness*>(pv)->placed.push_back(file);
    return 0;
}
// Opens a source file for FCI and reports a fixed time, so the cabinet does not depend on when the
// source was written. The date packs the years since 1980, the month and the day: 45 << 9 | 1 << 5
// | 1 is 0x5A21. The hour sits 11 bits up: 12 << 11 is 0x6000. FCI reads and closes the returned
// descriptor through the callbacks above.
win::INT_PTR openInfo(char* name, win::USHORT* date, win::USHORT* time, win::USHORT* attribs,
                      int* err, void*) {
    *date = 0x5A21; // 2025-01-01
    *time = 0x6000; // 12:00:00
    *attribs = win::_A_ARCH;
    const int fd = win::_open(name, win::_O_RDONLY | win::_O_BINARY);
    *err = *win::_errno();
    return fd;
}
// Refuses a follow-on cabinet. The limits set in writeCabinet are high enough that one is not
// needed here.
win::BOOL nextCabinet(win::PCCAB, win::ULONG, void*) {
    return win::FALSE;
}
// Returning cb2 accepts a finished cabinet's size as it is; -1 would cancel the work.
win::LONG status(win::UINT, win::ULONG, win::ULONG cb2, void*) {
    return static_cast<win::LONG>(cb2);
}

// A file by the name it gets inside the cabinet, with its content.
struct StoredInput {
    std::string name;
    Bytes data;
};

// Writes a cabinet of the inputs (one folder of type) at cabinet; false and
// error filled on a failure.
bool writeCabinet(const fs::path& folder, const fs::path& cabinet,
                  const std::vector<StoredInput>& inputs, win::TCOMP type, win::ERF& error,
                  FciHarness& harness) {
    harness.folder = folder;
    win::CCAB ccab{};
    // Both limits are the largest signed 32-bit value, so the inputs are split neither over
    // cabinets nor over folders by size.
    ccab.cb = 0x7FFFFFFF;
    ccab.cbFolderThresh = 0x7FFFFFFF;
    ccab.iCab = 1;
    ccab.setID = 77;
    // FCI joins path and name as they stand, so the directory needs its trailing slash.
    std::strcpy(ccab.szCab, cabinet.filename().c_str());
    std::strcpy(ccab.szCabPath, (cabinet.parent_path().string() + "/").c_str());
    win::HFCI fci =
        win::FCICreate(&error, &placed, &allocate, &release, &fciOpen, &fciRead, &fciWrite,
                       &fciClose, &fciSeek, &fciDelete, &fciTemp, &ccab, &harness);
    if (fci == nullptr) {
        return false;
    }
    // After the first failure the && skips the remaining FCI calls, but the context is still
    // destroyed below, which also releases its temporary files.
    bool ok = true;
    for (const StoredInput& input : inputs) {
        // The prefix keeps a source apart from the cabinets and temporary files in the same
        // folder.
        const fs::path source = folder / ("source-" + input.name);
        writeWholeFile(source, input.data);
        // FCI takes writable char pointers, so the names are copied into local strings.
        std::string sourceName = source.string();
        std::string storedName = input.name;
        ok = ok && win::FCIAddFile(fci, sourceName.data(), storedName.data(), win::FALSE,
                                   &nextCabinet, &status, &openInfo, type);
    }
    // Adding files only collects them; the flush completes the cabinet on disk.
    ok = ok && win::FCIFlushCabinet(fci, win::FALSE, &nextCabinet, &status);
    EXPECT_TRUE(win::FCIDestroy(fci));
    return ok;
}

// ---- FDI into memory -------------------------------------------------------

win::INT_PTR fdiOpen(char* name, int flags, int mode) {
    return win::_open(name, flags, mode);
}
// FDI's file callbacks receive neither a user pointer nor an error slot, unlike those of FCI.
win::UINT fdiRead(win::INT_PTR hf, void* memory, win::UINT cb) {
    return static_cast<win::UINT>(win::_read(static_cast<int>(hf), memory, cb));
}
win::UINT fdiWrite(win::INT_PTR hf, void* memory, win::UINT cb);
int fdiClose(win::INT_PTR hf);
win::LONG fdiSeek(win::INT_PTR hf, win::LONG distance, int origin) {
    return win::_lseek(static_cast<int>(hf), distance, origin);
}

// Extracted files live in memory: handles above 1000 are slots here.
struct Extraction {
    // Content by stored name, gathered piece by piece in fdiWrite.
    std::map<std::string, Bytes> files;
    // Names in the order offered, so a repeated or absent file shows in the count.
    std::vector<std::string> order;
    // The file now being written. One name is enough because FDI finishes a file before it offers
    // the next.
    std::string current;
};
// The way for fdiWrite to reach the extraction, since it gets no user pointer. expandCabinet sets
// it before FDICopy, and only one extraction can run at a time.
Extraction* gExtraction = nullptr;
// Must differ from every descriptor win::_open returns in these tests, because fdiWrite and
// fdiClose tell memory from disk by this value alone.
constexpr win::INT_PTR kMemoryHandle = 100000;

// Appends, because a file may arrive in several pieces. Returning cb reports a complete write;
// other handles go to the real file.
win::UINT fdiWrite(win::INT_PTR hf, void* memory, win::UINT cb) {
    if (hf == kMemoryHandle) {
        const auto* bytes = static_cast<const unsigned char*>(memory);
        Bytes& file = gExtraction->files[gExtraction->current];
        file.insert(file.end(), bytes, bytes + cb);
        return cb;
    }
    return static_cast<win::UINT>(win::_write(static_cast<int>(hf), memory, cb));
}
int fdiClose(win::INT_PTR hf) {
    return hf == kMemoryHandle ? 0 : win::_close(static_cast<int>(hf));
}
// Steers FDICopy: each offered file is accepted by returning the memory handle, and the closing
// notice is answered with TRUE, since there is no real file to close or date. For other notices 0
// means go on.
win::INT_PTR notify(win::FDINOTIFICATIONTYPE type, win::FDINOTIFICATION* notice) {
    auto* extraction = static_cast<Extraction*>(notice->pv);
    if (type == win::fdintCOPY_FILE) {
        extraction->current = notice->psz1;
        extraction->order.push_back(notice->psz1);
        // Creates the entry at once, so an empty file, for which no data need arrive, is still
        // recorded.
        extraction->files[notice->psz1];
        return kMemoryHandle;
    }
    return type == win::fdintCLOSE_FILE_INFO ? win::TRUE : 0;
}

// Extracts the whole cabinet into memory and returns whether FDICopy succeeded. On failure the
// reason is in error, and extraction may hold files that were offered before the fault was met.
bool expandCabinet(const fs::path& cabinet, Extraction& extraction, win::ERF& error) {
    gExtraction = &extraction;
    win::HFDI fdi = win::FDICreate(&allocate, &release, &fdiOpen, &fdiRead, &fdiWrite, &fdiClose,
                                   &fdiSeek, win::cpu80386, &error);
    if (fdi == nullptr) {
        return false;
    }
    // FDI takes name and directory apart and joins them unchanged, hence the slash. Both must be
    // writable strings.
    std::string name = cabinet.filename().string();
    std::string path = cabinet.parent_path().string() + "/";
    // The extraction travels twice: as the user pointer for notify and through gExtraction for
    // fdiWrite.
    const bool copied =
        win::FDICopy(fdi, name.data(), path.data(), 0, &notify, nullptr, &extraction) != 0;
    EXPECT_TRUE(win::FDIDestroy(fdi));
    gExtraction = nullptr;
    return copied;
}

// Asks the shell whether it can find the program; its exit status is 0 if so.
bool commandIsPresent(const char* program) {
    return runCommand(std::string("command -v ") + program + " >/dev/null") == 0;
}

class CabinetEngine : public corvane::testing::FreshMachineTest {
protected:
    fs::path file(const std::string& name) const { return machineFolder() / name; }
};

TEST(CabinetChecksum, FoldsWordsLittleEndianAndTheTailBigEndian) {
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // The four bytes form one word with the first byte lowest. In the next check the remaining 05
    // 06 07 form 0x050607 with the first byte highest, and the last check folds the seed 0x10 in
    // by exclusive or.
    EXPECT_EQ(win::CabinetChecksum::compute(bytes, 4, 0), 0x04030201u);
    EXPECT_EQ(win::CabinetChecksum::compute(bytes, 7, 0), 0x04030201u ^ 0x050607u);
    EXPECT_EQ(win::CabinetChecksum::compute(bytes, 5, 0x10), 0x04030201u ^ 0x05u ^ 0x10u);
}

TEST_F(CabinetEngine, ACabinetOfFourMszipBlocksIsReadBackAndByBothPeers) {
    // 102400 bytes fill three blocks of 32768 and leave 4096 for a fourth.
    const Bytes data = textLike(100 * 1024, 1);
    win::ERF error{};
    FciHarness harness;
    ASSERT_TRUE(writeCabinet(machineFolder(), file("four.cab"), {{"data.bin", data}},
                             win::tcompTYPE_MSZIP, error, harness))
        << error.erfOper;
    EXPECT_EQ(harness.placed, std::vector<std::string>{"data.bin"});
    EXPECT_EQ(harness.tempCreatedExclusively, 1);
    EXPECT_FALSE(fs::exists(file("fci-temp-1"))); // removed when the context ended
    const Bytes cabinet = readWholeFile(file("four.cab"));
    // The fixed header takes 36 bytes and the first folder record 8, so the bytes read next are
    // certainly there. The record's block count starts 4 bytes in, at 40, low byte first.
    ASSERT_GE(cabinet.size(), 44u);
    EXPECT_EQ(cabinet[40] | (cabinet[41] << 8), 4); // 100 KiB are four 32 KiB blocks

    Extraction extraction;
    ASSERT_TRUE(expandCabinet(file("four.cab"), extraction, error)) << error.erfOper;
    EXPECT_EQ(extraction.files["data.bin"], data);

    // The peers are optional: without them the round trip above still counts.
    if (peerIsInstalled("cabextract")) {
        std::string listing;
        EXPECT_EQ(runCommand("cabextract -t " + quoted(file("four.cab")), &listing), 0);
        EXPECT_NE(listing.find("data.bin"), std::string::npos) << listing;
        // With -p the content goes to standard output, so it can be compared byte for byte without
        // unpacking to disk.
        std::string piped;
        EXPECT_EQ(runCommand("cabextract -q -p " + quoted(file("four.cab")), &piped), 0);
        EXPECT_EQ(Bytes(piped.begin(), piped.end()), data);
    }
    if (peerIsInstalled("gcab")) {
        std::string listing;
        EXPECT_EQ(runCommand("gcab -l " + quoted(file("four.cab")), &listing), 0);
        EXPECT_NE(listing.find("data.bin"), std::string::npos) << listing;
        fs::create_directory(file("out"));
        EXPECT_EQ(runCommand("gcab -x -C " + quoted(file("out")) + " " + quoted(file("four.cab"))),
                  0);
        EXPECT_EQ(readWholeFile(file("out/data.bin")), data);
    }
}

TEST_F(CabinetEngine, StoredAndSmallFilesShareAFolderAndExpandInOrder) {
    // The sizes are picked for their edges: an empty file, a single byte, one longer than two
    // blocks of 32768, and a last byte that starts at offset 1 + 70000 = 70001 of the shared
    // folder.
    const std::vector<StoredInput> inputs = {
        {"empty.txt", {}}, {"one.txt", {'x'}}, {"big.bin", textLike(70000, 2)}, {"tail", {'y'}}};
    for (const win::TCOMP type : {win::tcompTYPE_NONE, win::tcompTYPE_MSZIP}) {
        win::ERF error{};
        FciHarness harness;
        ASSERT_TRUE(writeCabinet(machineFolder(), file("set.cab"), inputs, type, error, harness));
        Extraction extraction;
        ASSERT_TRUE(expandCabinet(file("set.cab"), extraction, error)) << error.erfOper;
        // This count is needed for empty.txt: looking up an absent name below would create an
        // empty entry and compare equal.
        ASSERT_EQ(extraction.order.size(), inputs.size());
        for (const StoredInput& input : inputs) {
            EXPECT_EQ(extraction.files[input.name], input.data) << input.name << " type " << type;
        }
        if (peerIsInstalled("cabextract")) {
            EXPECT_EQ(runCommand("cabextract -q -t " + quoted(file("set.cab"))), 0);
        }
    }
}

TEST_F(CabinetEngine, CabinetsWrittenByGcabExpandHere) {
    if (!peerIsInstalled("gcab")) {
        return;
    }
    const Bytes first = textLike(90000, 3);
    const Bytes second = textLike(1234, 4);
    fs::create_directory(file("in"));
    writeWholeFile(file("in/first.bin"), first);
    writeWholeFile(file("in/second.txt"), second);
    // With -z gcab compresses, without it the data is stored, so both forms are read.
    for (const char* option : {"-z", ""}) {
        // Changing into the folder first lets the files be named without a directory.
        const std::string command = "cd " + quoted(file("in")) + " && gcab -c " + option + " " +
                                    quoted(file("peer.cab")) + " first.bin second.txt";
        ASSERT_EQ(runCommand(command), 0) << command;
        Extraction extraction;
        win::ERF error{};
        ASSERT_TRUE(expandCabinet(file("peer.cab"), extraction, error)) << error.erfOper;
        EXPECT_EQ(extraction.files["first.bin"], first) << option;
        EXPECT_EQ(extraction.files["second.txt"], second) << option;
    }
}

TEST_F(CabinetEngine, DamagedCabinetsAreRefusedWithTheirReason) {
    const Bytes data = textLike(40000, 5);
    win::ERF error{};
    FciHarness harness;
    ASSERT_TRUE(writeCabinet(machineFolder(), file("good.cab"), {{"d", data}}, win::tcompTYPE_MSZIP,
                             error, harness));
    const Bytes good = readWholeFile(file("good.cab"));
    // The value is combined with the byte by exclusive or, so any value but 0 is certain to change
    // it.
    struct Damage {
        const char* what;
        std::size_t offset;
        unsigned char value;
        win::FDIERROR expected;
    };
    // The folder record at 36 begins with the offset of its data. The two low bytes are enough,
    // since so small a cabinet has its data near the start.
    const std::size_t dataStart = good[36] | (good[37] << 8);
    // Byte 25 is the major version and turns from 1 to 3. Byte 42 is the low byte of the
    // compression type, where MSZIP's 1 becomes 2. The data byte lies behind the 8-byte block
    // header, in what the checksum covers.
    const Damage damages[] = {
        {"signature", 0, 'X', win::FDIERROR_NOT_A_CABINET},
        {"version", 25, 2, win::FDIERROR_UNKNOWN_CABINET_VERSION},
        {"checksummed data", dataStart + 20, 0x55, win::FDIERROR_CORRUPT_CABINET},
        {"compression type", 42, 3, win::FDIERROR_BAD_COMPR_TYPE},
    };
    for (const Damage& damage : damages) {
        Bytes bad = good;
        bad[damage.offset] = static_cast<unsigned char>(bad[damage.offset] ^ damage.value);
        writeWholeFile(file("bad.cab"), bad);
        Extraction extraction;
        // Cleared so that the reason left by the previous row cannot satisfy the checks.
        error = win::ERF{};
        EXPECT_FALSE(expandCabinet(file("bad.cab"), extraction, error)) << damage.what;
        EXPECT_EQ(error.erfOper, damage.expected) << damage.what;
        EXPECT_TRUE(error.fError);
    }
    // The cuts fall inside the fixed header, just behind the first 44 bytes, and one byte before
    // the end, where only the last data block is short.
    for (std::size_t cut : {std::size_t{10}, std::size_t{50}, good.size() - 1}) {
        writeWholeFile(file("cut.cab"), Bytes(good.begin(), good.begin() + cut));
        Extraction extraction;
        EXPECT_FALSE(expandCabinet(file("cut.cab"), extraction, error)) << cut;
    }
}

// Stores the value low byte first, as cabinet headers do: 0x80000000 becomes 00 00 00 80. The four
// bytes from at must already exist.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

TEST_F(CabinetEngine, HeadersWhoseAreasOverlapOrPassTheEndAreRefusedBeforeAnyFileIsOffered) {
    if (!commandIsPresent("gcab")) {
        GTEST_SKIP() << "gcab is not on this machine";
    }
    fs::create_directory(file("in"));
    writeWholeFile(file("in/first.bin"), textLike(5000, 8));
    writeWholeFile(file("in/second.txt"), textLike(300, 9));
    ASSERT_EQ(runCommand("cd " + quoted(file("in")) + " && gcab -c -z " + quoted(file("peer.cab")) +
                         " first.bin second.txt"),
              0);
    const Bytes good = readWholeFile(file("peer.cab"));
    // The header keeps the start of the file records at 16. A file record begins with the file's
    // size, so the last row can overwrite it right at this offset.
    const std::uint32_t filesAt = good[16] | good[17] << 8;
    struct Damage {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the offset they
        // may need is passed in.
        void (*apply)(Bytes& bytes, std::uint32_t filesAt);
    };
    // The fields changed are the stated cabinet size at 8, the start of the file records at 16,
    // the folder count at 26 and the first folder's data offset at 36. The count is stored low
    // byte first, so 01 12 reads as 0x1201 = 4609.
    const Damage damages[] = {
        // The folder records then run over the file records (cFolders at 26).
        {"18 folders", [](Bytes& b, std::uint32_t) { b[26] = 18; }},
        {"4609 folders", [](Bytes& b, std::uint32_t) { b[26] = 0x01, b[27] = 0x12; }},
        {"stated size one past the file",
         [](Bytes& b, std::uint32_t) { putU32(b, 8, static_cast<std::uint32_t>(b.size() + 1)); }},
        {"stated size of 2 GiB", [](Bytes& b, std::uint32_t) { putU32(b, 8, 0x80000000); }},
        {"files past the end",
         [](Bytes& b, std::uint32_t) { putU32(b, 16, static_cast<std::uint32_t>(b.size())); }},
        {"data inside the file records", [](Bytes& b, std::uint32_t at) { putU32(b, 36, at); }},
        {"data past the end",
         [](Bytes& b, std::uint32_t) { putU32(b, 36, static_cast<std::uint32_t>(b.size())); }},
        {"a file of 2 GiB", [](Bytes& b, std::uint32_t at) { putU32(b, at, 0x80000000); }},
    };
    for (const Damage& damage : damages) {
        Bytes bad = good;
        damage.apply(bad, filesAt);
        writeWholeFile(file("bad.cab"), bad);
        Extraction extraction;
        win::ERF error{};
        EXPECT_FALSE(expandCabinet(file("bad.cab"), extraction, error)) << damage.what;
        EXPECT_EQ(error.erfOper, win::FDIERROR_CORRUPT_CABINET) << damage.what;
        // An empty order shows that notify was not asked to accept a file, so the header was
        // refused as a whole.
        EXPECT_TRUE(extraction.order.empty()) << damage.what;
        win::HFDI fdi = win::FDICreate(&allocate, &release, &fdiOpen, &fdiRead, &fdiWrite,
                                       &fdiClose, &fdiSeek, win::cpu80386, &error);
        const int fd = win::_open(file("bad.cab").c_str(), win::_O_RDONLY | win::_O_BINARY);
        win::FDICABINETINFO info{};
        // FDIIsCabinet may accept or refuse these headers. If it accepts one, the size it reports
        // is a signed number and must not have turned negative, as 0x80000000 would.
        if (win::FDIIsCabinet(fdi, fd, &info)) {
            EXPECT_GE(info.cbCabinet, 0) << damage.what;
        }
        win::_close(fd);
        EXPECT_TRUE(win::FDIDestroy(fdi));
    }
}

TEST_F(CabinetEngine, ATemporaryNameWithALinkPlantedAtItIsNeverFollowed) {
    // The temporary file is created exclusively: a link planted at the name
    // the callback gives makes FCICreate fail instead of writing through it.
    const fs::path victim = file("victim");
    writeWholeFile(victim, {'k', 'e', 'e', 'p'});
    // This is the first name a new harness hands out, so FCICreate meets the link at once.
    fs::create_symlink(victim, file("fci-temp-1"));
    win::ERF error{};
    FciHarness harness;
    EXPECT_FALSE(writeCabinet(machineFolder(), file("x.cab"), {{"d", {'1'}}}, win::tcompTYPE_MSZIP,
                              error, harness));
    EXPECT_EQ(error.erfOper, win::FCIERR_TEMP_FILE);
    // The errno value of the exclusive open must come through fciOpen into the error structure.
    EXPECT_EQ(error.erfType, win::CRT_EEXIST);
    EXPECT_EQ(readWholeFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(CabinetEngine, FdiIsCabinetTellsCabinetsFromOtherBytes) {
    win::ERF error{};
    FciHarness harness;
    ASSERT_TRUE(writeCabinet(machineFolder(), file("a.cab"), {{"d", {'1', '2'}}},
                             win::tcompTYPE_MSZIP, error, harness));
    writeWholeFile(file("not.cab"), {'P', 'K', 3, 4, 0, 0, 0, 0});
    win::HFDI fdi = win::FDICreate(&allocate, &release, &fdiOpen, &fdiRead, &fdiWrite, &fdiClose,
                                   &fdiSeek, win::cpu80386, &error);
    ASSERT_NE(fdi, nullptr);
    // One context serves both files, so a good answer for the first must not affect the second.
    for (const auto& [name, expected] :
         std::vector<std::pair<std::string, bool>>{{"a.cab", true}, {"not.cab", false}}) {
        // The test opened the descriptor, so the test closes it; FDIIsCabinet only reads through
        // it.
        const int fd = win::_open(file(name).c_str(), win::_O_RDONLY | win::_O_BINARY);
        win::FDICABINETINFO info{};
        EXPECT_EQ(win::FDIIsCabinet(fdi, fd, &info) != 0, expected) << name;
        if (expected) {
            EXPECT_EQ(info.cFiles, 1);
            EXPECT_EQ(info.cFolders, 1);
            // The set number that writeCabinet puts in each cabinet.
            EXPECT_EQ(info.setID, 77);
        } else {
            EXPECT_EQ(error.erfOper, win::FDIERROR_NOT_A_CABINET);
        }
        win::_close(fd);
    }
    EXPECT_TRUE(win::FDIDestroy(fdi));
    // A null context is answered with FALSE.
    EXPECT_FALSE(win::FDIDestroy(nullptr));
}

} // namespace
