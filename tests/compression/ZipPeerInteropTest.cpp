// Interoperation with real peers: ZIP files written by Python's zipfile
// (stored and deflated, to a seekable file and to a stream, so with and
// without data descriptors, ZIP64 forced or not) and by Debian's zip (to a
// file and to a pipe) are read entry by entry with the exact bytes.
#include "compression/ZipDataReader.h"

#include "CompressionTestSupport.h"
#include "ZipTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::testing::randomBytes;
using corvane::testing::readerPath;
using corvane::testing::readFile;
using corvane::testing::utf8Of;
using corvane::testing::wordyBytes;
using corvane::testing::writeFile;

// Runs the probe through the shell and takes exit status 0 as present. A missing command gives a
// non-zero status, so the calling test is skipped instead of failing; the probes redirect their
// own output to keep the test log quiet.
bool commandIsPresent(const char* probe) {
    return std::system(probe) == 0;
}

// Writes the given files of root into out in the given order; mode is
// "<method> <seekable> <zip64>" with method stored or deflated.
constexpr const char* kPythonWriter = R"(
import sys, zipfile
method, seekable, zip64, out, root, *names = sys.argv[1:]
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, 'wb') as f:
    target = f if seekable == '1' else Stream(f)
    kind = zipfile.ZIP_DEFLATED if method == 'deflated' else zipfile.ZIP_STORED
    with zipfile.ZipFile(target, 'w', compression=kind) as z:
        for n in names:
            with open(root + '/' + n, 'rb') as src, z.open(n, 'w', force_zip64=zip64 == '1') as dst:
                dst.write(src.read())
)";

// Holds source files on disk and the same bytes in memory. names_ and contents_ run in parallel,
// index for index, and their order is the order in which the peers are told to write the entries,
// so an archive can be checked by walking both lists once.
class ZipPeerInterop : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        root_ = machineFolder() / "files";
        fs::create_directories(root_ / "Documents" / "1");
        add("_rels/.rels", wordyBytes(700, 1));
        add("Documents/1/FixedDocument.fdoc", wordyBytes(200000, 2));
        add("Documents/1/Font.odttf", randomBytes(70000, 3));
        add("Documents/1/empty.xml", ByteBuffer());
        add("Documents/1/small.xml", wordyBytes(40, 4));
        // The end pointer comes from the text's length, so the terminating zero of the literal
        // stays out of the script file.
        writeFile(machineFolder() / "writer.py",
                  ByteBuffer(kPythonWriter, kPythonWriter + std::string(kPythonWriter).size()));
    }

    // Creates the parent folders first, because an output file stream does not make them. Call
    // order matters: it fixes the entry order that expectEntriesMatch expects and the indexes used
    // into contents_.
    void add(const std::string& name, const ByteBuffer& data) {
        fs::create_directories((root_ / name).parent_path());
        writeFile(root_ / name, data);
        names_.push_back(name);
        contents_.push_back(data);
    }

    // Each name gets a leading space and single quotes, as in " '_rels/.rels'
    // 'Documents/1/small.xml'", so the result can be appended straight to a shell command. A name
    // must therefore not contain a single quote.
    std::string nameList() const {
        std::string list;
        for (const std::string& name : names_) {
            list += " '" + name + "'";
        }
        return list;
    }

    // Reads every entry of zipPath and compares it with the source files.
    void expectEntriesMatch(const fs::path& zipPath, const std::string& label) {
        ZipDataReader reader(readerPath(zipPath), nullptr);
        CXString name;
        ByteBuffer data;
        // The same data buffer serves every entry. At empty.xml, which follows the 70000 bytes of
        // Font.odttf, the comparison with an empty buffer also requires that nothing of the
        // previous entry is left in it.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // A failed ASSERT returns from this helper only, not from the test that called it, so
            // the caller's loop goes on to its next archive.
            ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK) << label << " " << names_[i];
            EXPECT_EQ(utf8Of(name), names_[i]) << label;
            const win::HRESULT result = reader.GetContentsOfCurrentFile(&data);
            // For an entry without bytes both S_OK and S_FALSE are accepted; an entry with bytes
            // must give S_OK.
            if (contents_[i].empty()) {
                EXPECT_TRUE(result == win::S_OK || result == win::S_FALSE) << label << result;
            } else {
                EXPECT_EQ(result, win::S_OK) << label << " " << names_[i];
            }
            EXPECT_EQ(data, contents_[i]) << label << " " << names_[i];
        }
        // One step past the last name must fail, which catches an extra entry made up from bytes
        // inside or behind the real ones.
        EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL) << label;
    }

    fs::path root_;
    std::vector<std::string> names_;
    std::vector<ByteBuffer> contents_;
};

TEST_F(ZipPeerInterop, FilesWrittenByPythonsZipfileAreReadWithTheirExactBytes) {
    if (!commandIsPresent("python3 -c pass >/dev/null 2>&1")) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    for (const char* method : {"stored", "deflated"}) {
        // With "0" the script wraps the file in a class that has write and flush but no seek or
        // tell. zipfile then cannot go back to fill in the local header and has to put the CRC and
        // sizes behind the data.
        for (const char* seekable : {"1", "0"}) {
            for (const char* zip64 : {"0", "1"}) {
                const std::string label =
                    std::string(method) + " seekable=" + seekable + " zip64=" + zip64;
                // The eight combinations share one path. The script opens it with 'wb', which
                // truncates, so nothing of the previous archive remains.
                const fs::path out = machineFolder() / "python.zip";
                // The argument order must match the unpacking at the top of the script: method,
                // seekable, zip64, out, root, then the names. The names stay relative to root, and
                // so become the entry names as they are.
                const std::string command = "python3 '" + (machineFolder() / "writer.py").string() +
                                            "' " + method + " " + seekable + " " + zip64 + " '" +
                                            out.string() + "' '" + root_.string() + "'" +
                                            nameList();
                ASSERT_EQ(std::system(command.c_str()), 0) << label;
                expectEntriesMatch(out, label);
            }
        }
    }
}

TEST_F(ZipPeerInterop, FilesWrittenByDebiansZipAreReadWithTheirExactBytes) {
    if (!commandIsPresent("zip -v >/dev/null 2>&1")) {
        GTEST_SKIP() << "zip is not on this machine";
    }
    struct Case {
        const char* label;
        const char* options;
        // Chooses "-" as the archive and sends it through cat. A plain redirection would hand zip
        // a regular file, in which it can seek; a pipe forces it to write strictly forwards.
        bool toPipe;
    };
    for (const Case& c :
         {Case{"deflated", "", false}, Case{"stored", "-0", false},
          Case{"deflated to a pipe", "", true}, Case{"stored to a pipe", "-0", true},
          Case{"zip64 forced", "-fz", false}}) {
        const fs::path out = machineFolder() / "debian.zip";
        // zip updates an archive that already exists instead of replacing it, so the file of the
        // previous case has to go first.
        fs::remove(out);
        // -X: no extra attributes; -D: no folder entries.
        const std::string command = "cd '" + root_.string() + "' && zip -q -X -D " + c.options +
                                    (c.toPipe ? " -" : " '" + out.string() + "'") + nameList() +
                                    (c.toPipe ? " | cat > '" + out.string() + "'" : "");
        // For the pipe cases the shell reports the status of cat, the last command of the
        // pipeline; trouble in zip itself shows up in the entry comparison that follows.
        ASSERT_EQ(std::system(command.c_str()), 0) << c.label;
        expectEntriesMatch(out, c.label);
    }
}

// Python's zipfile writing to a pipe streams stored entries with their sizes
// in data descriptors; first.bin holds ZIP structures of its own.
constexpr const char* kPythonEmbeddedWriter = R"(
import io, struct, sys, zipfile
kind, out = sys.argv[1:]
if kind == 'zip':
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, 'w') as z:
        z.writestr('inner.txt', 'inside the inner package')
    first = inner.getvalue()
else:
    first = b'A' * 12 + struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0, 0, 0, 0, 5, 0) + b'x.txt'
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, 'wb') as f, zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_STORED) as z:
    with z.open('first.bin', 'w') as dst:
        dst.write(first)
    with z.open('second.txt', 'w') as dst:
        dst.write(b'the second entry')
with open(out + '.first', 'wb') as f:
    f.write(first)
)";

// Checks that signatures inside stored data do not end an entry early. For "zip" the first entry
// is a whole archive with its own headers and central directory. For "header" it is 12 letters, a
// bare 30-byte local header and the 5-byte name x.txt, 47 bytes in all.
TEST_F(ZipPeerInterop, StreamedStoredEntriesHoldingZipStructuresAreReadWhole) {
    if (!commandIsPresent("python3 -c pass >/dev/null 2>&1")) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    const fs::path script = machineFolder() / "embedded.py";
    writeFile(script,
              ByteBuffer(kPythonEmbeddedWriter,
                         kPythonEmbeddedWriter + std::string(kPythonEmbeddedWriter).size()));
    for (const char* kind : {"zip", "header"}) {
        const fs::path out = machineFolder() / (std::string(kind) + ".zip");
        const std::string command =
            "python3 '" + script.string() + "' " + kind + " '" + out.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << kind;
        // The script saves the bytes it put into first.bin next to the archive. They cannot be a
        // constant here, since the inner archive carries the time at which it was written.
        const ByteBuffer first = readFile(out.string() + ".first");
        ZipDataReader reader(readerPath(out), nullptr);
        CXString name;
        ByteBuffer data;
        ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK) << kind;
        EXPECT_EQ(utf8Of(name), "first.bin") << kind;
        ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK) << kind;
        EXPECT_EQ(data, first) << kind;
        // Reaching second.txt shows that the end of first.bin was found at the right place, behind
        // its descriptor and not at a header inside its data.
        ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK) << kind;
        EXPECT_EQ(utf8Of(name), "second.txt") << kind;
        ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK) << kind;
        EXPECT_EQ(std::string(data.begin(), data.end()), "the second entry") << kind;
        EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL) << kind;
    }
}

// Uses -0 for the outer archive, so the inner one lies in it byte for byte and its signatures are
// visible to a scan. The inner archive is created in root_, where the shell has changed to, and is
// read back from there for the comparison.
TEST_F(ZipPeerInterop, AZipStoredByDebiansZipToAPipeIsReadWhole) {
    if (!commandIsPresent("zip -v >/dev/null 2>&1")) {
        GTEST_SKIP() << "zip is not on this machine";
    }
    const fs::path out = machineFolder() / "outer.zip";
    // The inner package is itself written to a pipe, so its entries have
    // descriptors too.
    const std::string command = "cd '" + root_.string() +
                                "' && zip -q -X -D - _rels/.rels Documents/1/small.xml | cat > "
                                "inner.zip && zip -q -X -D -0 - inner.zip _rels/.rels | cat > '" +
                                out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ZipDataReader reader(readerPath(out), nullptr);
    CXString name;
    ByteBuffer data;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "inner.zip");
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK);
    EXPECT_EQ(data, readFile(root_ / "inner.zip"));
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "_rels/.rels");
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK);
    // Index 0 is _rels/.rels, the first file that SetUp adds.
    EXPECT_EQ(data, contents_[0]);
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL);
}

} // namespace
