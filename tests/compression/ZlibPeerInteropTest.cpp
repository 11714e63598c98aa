// Interoperation with a real peer: Python's zlib module writes streams that
// expand here, and reads the streams written here.
#include "compression/ZlibCompressedBuffer.h"

#include "CompressionTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::withCurrentFooter;
using corvane::testing::wordyBytes;

bool pythonIsPresent() {
    // The command gives exit status 0 only if the shell finds python3 and it runs an empty
    // program. Its output is discarded, so a machine without it adds no noise to the test log.
    return std::system("python3 -c pass >/dev/null 2>&1") == 0;
}

void writeFile(const fs::path& path, const ByteBuffer& bytes) {
    // Binary mode keeps compressed bytes from being altered as line ends. The stream closes on
    // return, so the whole file is on disk before Python opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

ByteBuffer readFile(const fs::path& path) {
    // Stream buffer iterators take each byte, white space included; a file that cannot be opened
    // gives an empty buffer.
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a Python statement with the names src and dst bound to two file paths;
// the paths come from the test's own machine folder.
int runPython(const std::string& statement, const fs::path& source, const fs::path& target) {
    // The statement stands between double quotes for the shell, so its Python strings must use
    // single quotes. The paths are quoted singly, which lets them hold spaces, and arrive as
    // argv[1] and argv[2].
    const std::string command = "python3 -c \"import sys, zlib; src, dst = sys.argv[1], "
                                "sys.argv[2]; " +
                                statement + "\" '" + source.string() + "' '" + target.string() +
                                "'";
    return std::system(command.c_str());
}

class ZlibPeerInterop : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without Python counts
        // as skipped and not as failed.
        if (!pythonIsPresent()) {
            GTEST_SKIP() << "python3 is not on this machine: the zlib peer checks cannot run";
        }
    }
    fs::path file(const char* name) const { return machineFolder() / name; }
};

TEST_F(ZlibPeerInterop, AStreamWrittenByPythonExpandsBehindAFooter) {
    for (int level : {1, 6, 9}) {
        // The level also seeds the data, so each pass compresses a different text.
        const ByteBuffer data = wordyBytes(300000, static_cast<std::uint32_t>(level));
        writeFile(file("plain"), data);
        ASSERT_EQ(runPython("open(dst, 'wb').write(zlib.compress(open(src, 'rb').read(), " +
                                std::to_string(level) + "))",
                            file("plain"), file("packed")),
                  0);
        // Python writes a bare zlib stream. The buffer state needs a footer behind it, while
        // UncompressBuffer takes the stream as it is.
        const ByteBuffer pythonStream = readFile(file("packed"));
        const auto loaded = ZlibCompressedBuffer::CreateWithBufferState(
            withCurrentFooter(pythonStream, 1, level, static_cast<std::uint32_t>(data.size())));
        ByteBuffer out;
        loaded->GetOriginalData(out);
        EXPECT_EQ(out, data) << level;

        ByteBuffer streamed;
        ZlibCompressedBuffer::UncompressBuffer(pythonStream, streamed);
        EXPECT_EQ(streamed, data) << level;
    }
}

TEST_F(ZlibPeerInterop, PythonExpandsOurStreams) {
    ByteBuffer data = wordyBytes(200000, 21);
    // The noise hardly compresses, so the 250000 bytes exercise both well and badly compressible
    // input.
    const ByteBuffer noise = corvane::testing::randomBytes(50000, 22);
    data.insert(data.end(), noise.begin(), noise.end());
    const auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, -1);
    ByteBuffer body;
    stored->GetCompressedData(body);
    ByteBuffer streamed;
    ZlibCompressedBuffer::CompressBuffer(data, streamed, 3);

    for (const ByteBuffer* ours : {&body, &streamed}) {
        writeFile(file("packed"), *ours);
        // A truncated or damaged stream makes zlib.decompress raise, which gives a non-zero exit
        // status. The assertion then stops the test before it can compare a plain file left by the
        // earlier pass.
        ASSERT_EQ(runPython("open(dst, 'wb').write(zlib.decompress(open(src, 'rb').read()))",
                            file("packed"), file("plain")),
                  0);
        EXPECT_EQ(readFile(file("plain")), data);
    }
}

} // namespace
