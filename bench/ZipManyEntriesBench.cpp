// ZipDataReader reading every entry of a ZIP file of 1,000 deflated entries
// (about 188 MiB of settings-like text with noise, about 103 MiB deflated)
// beside libzip reading the same entries through its central directory, and
// beside a plain zlib loop over the local headers. Every side checks each
// entry's CRC-32 against its header (libzip by itself, the loop with zlib's
// crc32) and expands each entry into one buffer, kept from entry to entry,
// cleared and sized afresh to the entry's size; the reader and the loop read
// the file 4096 bytes at a time.
#include "compression/ZipDataReader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 1000 entries of 197,000 bytes expand to 197,000,000. The count is written into 2-byte fields of
// the end record, so it must stay within 16 bits.
constexpr int kEntries = 1000;
constexpr std::size_t kEntrySize = 197'000;
constexpr std::size_t kInput = 4096;

// Writes the low "width" bytes, lowest first: 20 with width 2 becomes 14 00.
void putLe(std::vector<unsigned char>& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// The engine is taken by reference, so each entry goes on in the same random sequence; with a copy
// all entries would be alike.
std::vector<unsigned char> entryData(std::mt19937& engine) {
    static const char* words[] = {"printer ", "queue ", "driver ", "setting ", "tray ",
                                  "duplex ",  "color ", "A4 ",     "staple\n", "job "};
    std::vector<unsigned char> data;
    // The spare 16 bytes cover the overshoot: at 196,999 bytes one more 8-byte word gives 197,007,
    // and the buffer need not grow.
    data.reserve(kEntrySize + 16);
    while (data.size() < kEntrySize) {
        // About one draw in four adds three random bytes instead of a word, which keeps the text
        // from deflating too well.
        if (engine() % 4 == 0) {
            for (int k = 0; k < 3; ++k) {
                data.push_back(static_cast<unsigned char>(engine()));
            }
        } else {
            const char* word = words[engine() % 10];
            data.insert(data.end(), word, word + std::strlen(word));
        }
    }
    data.resize(kEntrySize);
    return data;
}

std::vector<unsigned char> rawDeflate(const std::vector<unsigned char>& data) {
    z_stream stream{};
    // Raw deflate, as ZIP entries hold it; the zlib loop below has to open its stream with the
    // same negative window bits.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

// The file, with local headers that give the sizes, a central directory and
// its end record.
struct ManyEntriesZip {
    std::filesystem::path folder;
    // The sum of the entries' expanded sizes. The benchmarks compare their totals with it, and the
    // throughput is reckoned from it.
    std::size_t expanded = 0;

    ManyEntriesZip() {
        std::string pattern = std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        ::setenv("CORVANE_MACHINE_DIR", (folder / "machine").c_str(), 1);
        std::mt19937 engine(3);
        std::vector<unsigned char> file;
        // Filled alongside the file, because the directory has to follow the last entry yet needs
        // each entry's offset, sizes and CRC-32.
        std::vector<unsigned char> directory;
        for (int i = 0; i < kEntries; ++i) {
            const std::vector<unsigned char> data = entryData(engine);
            const std::vector<unsigned char> deflated = rawDeflate(data);
            const std::string name = "Documents/1/Pages/" + std::to_string(i) + ".fpage";
            const auto crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
            // Taken before the header is added, since the directory must point at the local header
            // and not at the data. It is 0 for the first entry and 55 plus the deflated size for
            // the second.
            const std::size_t offset = file.size();
            putLe(file, 0x04034b50, 4);
            // Version, flags, method 8 (deflate), time and date. The flags are zero, so the sizes
            // in this header count, and the zlib loop can use them to step to the next entry.
            for (std::uint64_t value : {20, 0, 8, 0, 0}) {
                putLe(file, value, 2);
            }
            putLe(file, crc, 4);
            putLe(file, deflated.size(), 4);
            putLe(file, data.size(), 4);
            putLe(file, name.size(), 2);
            putLe(file, 0, 2);
            file.insert(file.end(), name.begin(), name.end());
            file.insert(file.end(), deflated.begin(), deflated.end());
            putLe(directory, 0x02014b50, 4);
            // As in the local header, with one more version in front, the one that made the file.
            for (std::uint64_t value : {20, 20, 0, 8, 0, 0}) {
                putLe(directory, value, 2);
            }
            putLe(directory, crc, 4);
            putLe(directory, deflated.size(), 4);
            putLe(directory, data.size(), 4);
            putLe(directory, name.size(), 2);
            for (int k = 0; k < 4; ++k) {
                putLe(directory, 0, 2); // extra, comment, disk, internal attributes
            }
            putLe(directory, 0, 4); // external attributes
            putLe(directory, offset, 4);
            directory.insert(directory.end(), name.begin(), name.end());
            expanded += data.size();
        }
        // Has to be read before the directory is added, as the end record stores where it starts.
        const std::size_t directoryOffset = file.size();
        file.insert(file.end(), directory.begin(), directory.end());
        putLe(file, 0x06054b50, 4);
        putLe(file, 0, 2);
        putLe(file, 0, 2);
        // The number of entries goes in twice, for this disk and for the whole archive; they are
        // equal as there is one disk.
        putLe(file, kEntries, 2);
        putLe(file, kEntries, 2);
        putLe(file, directory.size(), 4);
        putLe(file, directoryOffset, 4);
        putLe(file, 0, 2);
        // The stream closes at the end of the constructor, so the file is complete on disk before
        // zip() returns.
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    ~ManyEntriesZip() { std::filesystem::remove_all(folder); }
    std::string path() const { return folder / "spool.zip"; }
};

ManyEntriesZip& zip() {
    static ManyEntriesZip instance;
    return instance;
}

// Counts expanded bytes, the same for the three benchmarks, so their rates can be compared. Both
// factors are widened first and the product is made in 64 bits.
void setProcessed(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(zip().expanded));
}

void BM_ZipDataReaderEveryEntry(benchmark::State& state) {
    const CXString path(zip().path().c_str());
    for (auto _ : state) {
        ZipDataReader reader(path, nullptr);
        CXString name;
        ByteBuffer contents;
        std::size_t total = 0;
        int entries = 0;
        // Any answer but S_OK ends the loop, a failure as well as the end of the entries, so the
        // count and the total are checked afterwards.
        while (reader.MoveToNextFile(name, nullptr) == win::S_OK) {
            if (reader.GetContentsOfCurrentFile(&contents) != win::S_OK) {
                state.SkipWithError("an entry was not read");
                break;
            }
            total += contents.size();
            ++entries;
        }
        if (entries != kEntries || total != zip().expanded) {
            state.SkipWithError("the entries were not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    setProcessed(state);
}
BENCHMARK(BM_ZipDataReaderEveryEntry)->Unit(benchmark::kMillisecond);

void BM_LibzipEveryEntry(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(zip().path().c_str(), ZIP_RDONLY, &error);
        // Nothing can be read without an archive, so the loop is left here and not just marked as
        // failed.
        if (archive == nullptr) {
            state.SkipWithError("libzip did not open the file");
            break;
        }
        std::vector<unsigned char> contents;
        std::size_t total = 0;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
            // The entries are all of one size, so resize alone would do nothing from the second
            // on. Clearing first makes it fill the buffer with zeros again for each entry.
            contents.clear();
            contents.resize(stat.size);
            zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            // Reading to the end makes libzip check the CRC-32.
            const zip_int64_t got = zip_fread(entry, contents.data(), stat.size);
            unsigned char probe = 0;
            // Just a return of 0 means the end. A further byte gives 1 and an error, such as a
            // wrong CRC-32, gives -1, so both count as failures.
            const bool atEnd = zip_fread(entry, &probe, 1) == 0;
            zip_fclose(entry);
            if (got != static_cast<zip_int64_t>(stat.size) || !atEnd) {
                state.SkipWithError("libzip did not read an entry");
            }
            total += static_cast<std::size_t>(got);
        }
        // Closes the archive without writing anything back; it was opened for reading only.
        zip_discard(archive);
        if (count != kEntries || total != zip().expanded) {
            state.SkipWithError("the entries were not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    setProcessed(state);
}
BENCHMARK(BM_LibzipEveryEntry)->Unit(benchmark::kMillisecond);

// The reverse of putLe: starting from the highest byte, 50 4B 03 04 gives 0x04034b50. The result
// has room for 4 bytes at most.
std::uint32_t le(const unsigned char* bytes, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void BM_ZlibLoopEveryEntry(benchmark::State& state) {
    for (auto _ : state) {
        const int fd = ::open(zip().path().c_str(), O_RDONLY);
        z_stream stream{};
        // The stream is set up once per pass and reset for each entry, which saves allocating its
        // state a thousand times.
        inflateInit2(&stream, -MAX_WBITS);
        std::vector<unsigned char> input(kInput);
        std::vector<unsigned char> contents;
        std::size_t total = 0;
        off_t position = 0;
        unsigned char header[30];
        // pread leaves the file's own position alone, hence the seek before the data is read. The
        // walk ends at the first signature that is not a local header's, here the start of the
        // central directory.
        while (::pread(fd, header, 30, position) == 30 && le(header, 4) == 0x04034b50) {
            // The signature and five 2-byte fields take 14 bytes, so the CRC-32 is at 14, the
            // deflated size at 18, the expanded size at 22 and the lengths of the name and the
            // extra field at 26 and 28.
            const std::uint32_t crc = le(header + 14, 4);
            const std::uint32_t packed = le(header + 18, 4);
            const std::uint32_t size = le(header + 22, 4);
            // Steps over the header, name and extra field to the data: for the first entry 30 + 25
            // + 0 = 55.
            position += 30 + le(header + 26, 2) + le(header + 28, 2);
            ::lseek(fd, position, SEEK_SET);
            contents.clear();
            contents.resize(size);
            // Also sets total_out back to 0, which the check after the loop relies on.
            inflateReset(&stream);
            stream.next_out = contents.data();
            // Room for exactly the size in the header. Data that expanded further would leave
            // inflate without progress, and its error code would end the loop.
            stream.avail_out = size;
            int result = Z_OK;
            while (result == Z_OK) {
                if (stream.avail_in == 0) {
                    const ssize_t got = ::read(fd, input.data(), kInput);
                    if (got <= 0) {
                        break;
                    }
                    stream.next_in = input.data();
                    stream.avail_in = static_cast<uInt>(got);
                }
                result = inflate(&stream, Z_NO_FLUSH);
            }
            // The stream must have ended, produced exactly the stated size and matched the CRC-32;
            // raw deflate data carries no checksum that inflate could test by itself.
            if (result != Z_STREAM_END || stream.total_out != size ||
                crc32(0, contents.data(), size) != crc) {
                state.SkipWithError("the loop did not read an entry");
                // Leaves the walk over the entries but not the outer loop, so the stream and the
                // file are still closed below.
                break;
            }
            total += size;
            // Goes by the size in the header and not by what was read, because the last 4096-byte
            // read usually runs on into the next entry.
            position += packed;
            // Drops those extra bytes. They would otherwise be inflated as the start of the next
            // entry, though the seek makes the file deliver them again.
            stream.avail_in = 0;
        }
        inflateEnd(&stream);
        ::close(fd);
        if (total != zip().expanded) {
            state.SkipWithError("the entries were not read");
        }
        benchmark::DoNotOptimize(contents.data());
    }
    setProcessed(state);
}
BENCHMARK(BM_ZlibLoopEveryEntry)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
