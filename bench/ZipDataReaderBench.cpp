// ZipDataReader reading a 64 MiB deflated entry beside zlib's own raw inflate
// loop over the same file, in the same run, with the same rules: 4096-byte
// reads of the file, a 65536-byte output window appended to one growing
// buffer. Then the same entry arriving in 64 steps, the reader asked after
// each step (E_PENDING until the last), beside one read once it is whole: a
// reader that went on from where it stopped costs about the same.
#include "compression/ZipDataReader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 67,108,864 bytes once expanded, which fits the header's 4-byte size fields and zlib's 32-bit
// counts.
constexpr std::size_t kSize = 64u << 20;
constexpr std::size_t kInput = 4096;
constexpr std::size_t kWindow = 65536;
constexpr int kSteps = 64;

// Lowest byte first, as ZIP stores its numbers: 0x04034b50 with width 4 becomes 50 4B 03 04. Bits
// above the width are dropped.
void putLe(std::vector<unsigned char>& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

std::vector<unsigned char> wordyData() {
    static const char* words[] = {"printer ", "queue ", "driver ", "setting ", "tray ",
                                  "duplex ",  "color ", "A4 ",     "staple\n", "job "};
    // The fixed seed gives the same data in each run, so the deflated size and the timings stay
    // comparable.
    std::mt19937 engine(1);
    std::vector<unsigned char> data;
    data.reserve(kSize);
    while (data.size() < kSize) {
        const char* word = words[engine() % 10];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    // The last word can run up to 7 bytes past the end, as the longest words have 8, so the data
    // is cut to the exact size.
    data.resize(kSize);
    return data;
}

std::vector<unsigned char> rawDeflate(const std::vector<unsigned char>& data) {
    z_stream stream{};
    // Negative window bits give raw deflate data without zlib's header and checksum trailer, which
    // is the form a ZIP entry holds.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. With
    // that much room a single Z_FINISH call can complete the stream, and total_out then trims the
    // buffer.
    std::vector<unsigned char> out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One ZIP file with the entry, its sizes in the header, and a central directory signature.
struct BenchZip {
    std::filesystem::path folder;
    std::vector<unsigned char> file;
    // Where the deflated bytes begin: 30 bytes of fixed header and 25 of name make 55. The zlib
    // loop seeks here, and the growing files start out with just this much.
    std::size_t dataOffset = 0;
    std::size_t compressedSize = 0;
    BenchZip() {
        // mkdtemp replaces the six X's in place, so it needs a writable string of our own.
        std::string pattern = std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        ::setenv("CORVANE_MACHINE_DIR", (folder / "machine").c_str(), 1);
        const std::vector<unsigned char> data = wordyData();
        const std::vector<unsigned char> deflated = rawDeflate(data);
        const std::string name = "Documents/1/Pages/1.fpage";
        // The signature takes 4 bytes, the other values 2 each: version 20, no flags, method 8
        // (deflate), and zero time and date. With no flag set the sizes stand in this header and
        // not after the data.
        for (std::uint64_t value : {0x04034b50ull, 20ull, 0ull, 8ull, 0ull, 0ull}) {
            putLe(file, value, value == 0x04034b50ull ? 4 : 2);
        }
        // The CRC-32 covers the expanded data, not the deflated bytes. The deflated size comes
        // before the expanded one.
        putLe(file, crc32(0, data.data(), static_cast<uInt>(data.size())), 4);
        putLe(file, deflated.size(), 4);
        putLe(file, data.size(), 4);
        putLe(file, name.size(), 2);
        putLe(file, 0, 2);
        file.insert(file.end(), name.begin(), name.end());
        dataOffset = file.size();
        compressedSize = deflated.size();
        file.insert(file.end(), deflated.begin(), deflated.end());
        putLe(file, 0x02014b50, 4);
        // With its signature this fills the 46 bytes of a central header's fixed part. No end
        // record follows, so the file suits a reader that goes by the local headers, not one that
        // starts from the directory.
        file.resize(file.size() + 42, 0);
        write(path(), file.size());
    }
    ~BenchZip() { std::filesystem::remove_all(folder); }
    std::string path() const { return folder / "spool.zip"; }
    // Truncates first, so an iteration can set a grown file back to its first bytes.
    void write(const std::string& target, std::size_t count) const {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(count));
    }
    // Adds the bytes from "from" up to but not including "to". The stream closes on return, so
    // they are in the file before the reader is asked again.
    void append(const std::string& target, std::size_t from, std::size_t to) const {
        std::ofstream out(target, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(file.data() + from),
                  static_cast<std::streamsize>(to - from));
    }
};

// Made on first use and destroyed at exit, which removes the folder and the files in it. Each
// benchmark calls this before it makes a ZipDataReader, so the environment variable set in the
// constructor is in place by then.
BenchZip& zip() {
    static BenchZip instance;
    return instance;
}

void BM_ZipDataReader(benchmark::State& state) {
    const CXString path(zip().path().c_str());
    for (auto _ : state) {
        ZipDataReader reader(path, nullptr);
        CXString name;
        ByteBuffer contents;
        // The tests run in order: contents are asked for only once the reader stands on the entry,
        // and the size test catches a short result that was reported as a success.
        if (reader.MoveToNextFile(name, nullptr) != win::S_OK ||
            reader.GetContentsOfCurrentFile(&contents) != win::S_OK || contents.size() != kSize) {
            state.SkipWithError("the entry was not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZipDataReader)->Unit(benchmark::kMillisecond);

void BM_ZlibRawInflateLoop(benchmark::State& state) {
    for (auto _ : state) {
        const int fd = ::open(zip().path().c_str(), O_RDONLY);
        ::lseek(fd, static_cast<off_t>(zip().dataOffset), SEEK_SET);
        z_stream stream{};
        inflateInit2(&stream, -MAX_WBITS);
        std::vector<unsigned char> input(kInput);
        std::vector<unsigned char> window(kWindow);
        std::vector<unsigned char> contents;
        stream.next_out = window.data();
        stream.avail_out = kWindow;
        int result = Z_OK;
        while (result == Z_OK) {
            // Input is fetched only when the last block is used up, because inflate also stops
            // with input left when the window is full. If the file ends early the loop breaks off,
            // and the size test below reports it.
            if (stream.avail_in == 0) {
                const ssize_t got = ::read(fd, input.data(), kInput);
                if (got <= 0) {
                    break;
                }
                stream.next_in = input.data();
                stream.avail_in = static_cast<uInt>(got);
            }
            result = inflate(&stream, Z_NO_FLUSH);
            // The window is emptied when full and once more at the end, when it may be partly
            // filled or empty; kWindow - avail_out is what it holds. The 64 MiB make 1024 full
            // windows.
            if (stream.avail_out == 0 || result == Z_STREAM_END) {
                contents.insert(contents.end(), window.begin(),
                                window.begin() +
                                    static_cast<std::ptrdiff_t>(kWindow - stream.avail_out));
                stream.next_out = window.data();
                stream.avail_out = kWindow;
            }
        }
        inflateEnd(&stream);
        ::close(fd);
        if (contents.size() != kSize) {
            state.SkipWithError("the entry was not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibRawInflateLoop)->Unit(benchmark::kMillisecond);

// The file grows in kSteps steps; asked after each one, the reader answers
// E_PENDING until the entry's end has come.
void BM_ZipDataReaderOnAGrowingFile(benchmark::State& state) {
    const std::string growing = zip().folder / "growing.zip";
    const CXString path(growing.c_str());
    const std::size_t end = zip().dataOffset + zip().compressedSize;
    for (auto _ : state) {
        // Cuts the file back to the header and name, so the reader is opened and moved to the
        // entry before any of its data is there.
        zip().write(growing, zip().dataOffset);
        ZipDataReader reader(path, nullptr);
        CXString name;
        ByteBuffer contents;
        reader.MoveToNextFile(name, nullptr);
        std::size_t written = zip().dataOffset;
        win::HRESULT result = win::E_PENDING;
        for (int step = 1; step <= kSteps; ++step) {
            // Multiplying before dividing keeps the rounding from adding up: 1000 deflated bytes
            // would give ends at 15, 31 and so on to 984, and the last step takes the rest.
            const std::size_t next = zip().dataOffset + zip().compressedSize * step / kSteps;
            // The last step goes to the end of the file, so the directory signature arrives with
            // the last of the data.
            zip().append(growing, written, step == kSteps ? zip().file.size() : next);
            written = step == kSteps ? zip().file.size() : next;
            // The same buffer goes in each time, and just the last answer is kept and judged.
            result = reader.GetContentsOfCurrentFile(&contents);
        }
        if (result != win::S_OK || contents.size() != kSize || written < end) {
            state.SkipWithError("the entry was not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZipDataReaderOnAGrowingFile)->Unit(benchmark::kMillisecond);

// The same steps of writing, the reader asked once at the end.
void BM_ZipDataReaderAfterTheFileGrew(benchmark::State& state) {
    const std::string growing = zip().folder / "grown.zip";
    const CXString path(growing.c_str());
    for (auto _ : state) {
        zip().write(growing, zip().dataOffset);
        // Opened on the header alone, as in the growing case, so the two benchmarks differ in how
        // often the contents are asked for and not in what the reader found at the start.
        ZipDataReader reader(path, nullptr);
        CXString name;
        ByteBuffer contents;
        reader.MoveToNextFile(name, nullptr);
        std::size_t written = zip().dataOffset;
        for (int step = 1; step <= kSteps; ++step) {
            const std::size_t next = step == kSteps
                                         ? zip().file.size()
                                         : zip().dataOffset + zip().compressedSize * step / kSteps;
            zip().append(growing, written, next);
            written = next;
        }
        if (reader.GetContentsOfCurrentFile(&contents) != win::S_OK || contents.size() != kSize) {
            state.SkipWithError("the entry was not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZipDataReaderAfterTheFileGrew)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
