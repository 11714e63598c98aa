// SimpleFile::ReadTheFile and WriteTheFile on a 64 MiB file beside plain
// read(2) and write(2) on the same file, in the same run, with the same
// buffers: both readers zero-fill a buffer of the file's size and read into
// it; both writers write a sibling file, flush it to disk, rename it over the
// target and flush the folder, so both give the same durability.
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// 64 * 1,048,576 = 67,108,864 bytes; both the file's size and the byte count of one round.
constexpr std::size_t kSize = 64u << 20;

// A machine folder of the benchmark's own, removed at exit.
struct BenchMachine {
    std::filesystem::path folder;
    BenchMachine() {
        // A named string, because mkdtemp replaces the six X characters in place and so needs
        // writable memory.
        std::string pattern = std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
        // Stands for the C: drive: C:\bench.bin is the file that linuxFile() names, so both sides
        // work on one file.
        std::filesystem::create_directories(folder / "drive_c");
        // The file is written once here, so the read benchmarks find it at full size whichever
        // benchmark runs first.
        ByteBuffer bytes(kSize, 0x5A);
        SimpleFile(CXString("C:\\bench.bin"), SimpleFile::CHARACTER_ENCODING_AS_STORED)
            .WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    }
    ~BenchMachine() { std::filesystem::remove_all(folder); }
    std::string linuxFile() const { return folder / "drive_c" / "bench.bin"; }
};

BenchMachine& machine() {
    static BenchMachine instance;
    return instance;
}

void plainReadInto(const std::string& path, ByteBuffer& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(fd, &status);
    const auto size = static_cast<std::size_t>(status.st_size);
    // The zero-fill is part of the comparison. The buffer's capacity survives between rounds, so
    // later rounds fill and read without a new allocation.
    buffer.assign(size, 0);
    for (std::size_t done = 0; done < size;) {
        // A read may return fewer bytes than asked for, so the loop goes on from done until the
        // size is reached; end of file or an error stops it early.
        const ssize_t count = ::read(fd, buffer.data() + done, size - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
}

void plainWrite(const std::string& path, const ByteBuffer& buffer) {
    const std::string sibling = path + ".peer.tmp";
    // O_EXCL fails if the sibling is already there; the rename below takes the name away, so the
    // next round can create it again.
    const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    for (std::size_t done = 0; done < buffer.size();) {
        const ssize_t count = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(sibling.c_str(), path.c_str());
    // The rename is an entry in the folder, so the folder needs its own flush to make it durable;
    // fsync needs a descriptor, hence the read-only open.
    const int folder = ::open(std::filesystem::path(path).parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

void BM_SimpleFileReadTheFile(benchmark::State& state) {
    // Called for its effect: the environment variable and the file must be in place before
    // SimpleFile is used.
    machine();
    SimpleFile file(CXString("C:\\bench.bin"), SimpleFile::CHARACTER_ENCODING_AS_STORED);
    ByteBuffer buffer;
    for (auto _ : state) {
        file.ReadTheFile(buffer, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainRead(benchmark::State& state) {
    const std::string path = machine().linuxFile();
    ByteBuffer buffer;
    for (auto _ : state) {
        plainReadInto(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_SimpleFileWriteTheFile(benchmark::State& state) {
    machine();
    SimpleFile file(CXString("C:\\bench.bin"), SimpleFile::CHARACTER_ENCODING_AS_STORED);
    // Built outside the loop, so only the writing is timed. The size equals the old file's, which
    // keeps the read benchmarks valid after a write.
    const ByteBuffer buffer(kSize, 0x33);
    for (auto _ : state) {
        file.WriteTheFile(buffer, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = machine().linuxFile();
    const ByteBuffer buffer(kSize, 0x33);
    for (auto _ : state) {
        plainWrite(path, buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_SimpleFileReadTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
// Much of a flushed write is spent waiting for the disk, which CPU time leaves out; both writers
// are therefore measured by wall clock.
BENCHMARK(BM_SimpleFileWriteTheFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
