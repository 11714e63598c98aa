// Crc32::GetCrc beside zlib's crc32 on the same buffers, in the same run.
#include "values/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The engine starts from a fixed seed, so equal sizes give equal bytes and both benchmarks hash
// the same data. Only the low eight bits of each engine value are kept.
std::vector<unsigned char> randomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Called before the timed loop, so the comparison costs no measured time. On a mismatch
// SkipWithError marks the run as failed, and the caller's loop then runs no iterations.
void checkSameValue(const std::vector<unsigned char>& bytes, benchmark::State& state) {
    const auto ours = Crc32::GetCrc(bytes.data(), static_cast<win::DWORD>(bytes.size()));
    const auto theirs = crc32_z(0, bytes.data(), bytes.size());
    if (ours != theirs) {
        state.SkipWithError("Crc32::GetCrc differs from zlib's crc32");
    }
}

void BM_Crc32GetCrc(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    checkSameValue(bytes, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Crc32::GetCrc(bytes.data(), static_cast<win::DWORD>(bytes.size())));
    }
    // range(0) is the buffer size in bytes, so iterations times range(0) gives the bytes hashed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// The sizes are 4 KiB and 1 MiB. Keep both lists equal, or the rows no longer pair up.
BENCHMARK(BM_Crc32GetCrc)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();
