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
        writeFile(machineFolder() / "writer.py",
                  ByteBuffer(kPythonWriter, kPythonWriter + std::string(kPythonWriter).size()));
    }

    void add(const std::string& name, const ByteBuffer& data) {
        fs::create_directories((root_ / name).parent_path());
        writeFile(root_ / name, data);
        names_.push_back(name);
        contents_.push_back(data);
    }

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
        for (std::size_t i = 0; i < names_.size(); ++i) {
            ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK) << label << " " << names_[i];
            EXPECT_EQ(utf8Of(name), names_[i]) << label;
            const win::HRESULT result = reader.GetContentsOfCurrentFile(&data);
            if (contents_[i].empty()) {
                EXPECT_TRUE(result == win::S_OK || result == win::S_FALSE) << label << result;
            } else {
                EXPECT_EQ(result, win::S_OK) << label << " " << names_[i];
            }
            EXPECT_EQ(data, contents_[i]) << label << " " << names_[i];
        }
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
        for (const char* seekable : {"1", "0"}) {
            for (const char* zip64 : {"0", "1"}) {
                const std::string label =
                    std::string(method) + " seekable=" + seekable + " zip64=" + zip64;
                const fs::path out = machineFolder() / "python.zip";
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
        bool toPipe;
    };
    for (const Case& c :
         {Case{"deflated", "", false}, Case{"stored", "-0", false},
          Case{"deflated to a pipe", "", true}, Case{"stored to a pipe", "-0", true},
          Case{"zip64 forced", "-fz", false}}) {
        const fs::path out = machineFolder() / "debian.zip";
        fs::remove(out);
        // -X: no extra attributes; -D: no folder entries.
        const std::string command = "cd '" + root_.string() + "' && zip -q -X -D " + c.options +
                                    (c.toPipe ? " -" : " '" + out.string() + "'") + nameList() +
                                    (c.toPipe ? " | cat > '" + out.string() + "'" : "");
        ASSERT_EQ(std::system(command.c_str()), 0) << c.label;
        expectEntriesMatch(out, c.label);
    }
}

} // namespace
