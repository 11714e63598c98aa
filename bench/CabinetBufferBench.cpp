// The Cabinet compressed buffer (a one-file MSZIP cabinet built and read
// through FCI and FDI over memory pseudo-files) beside zlib's own compress2
// and uncompress on the same 1 MiB, in the same run. Every side allocates its
// output afresh in each iteration.
#include "compression/CabCompressedBuffer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 1u << 20;

// Settings-like text with a share of noise: compresses about 4 to 1.
const ByteBuffer& input() {
    static const ByteBuffer bytes = [] {
        static constexpr std::string_view words[] = {"printer ", "queue ",   "driver ", "setting ",
                                                     "tray ",    "duplex ",  "color ",  "A4 ",
                                                     "letter ",  "staple\n", "punch ",  "job "};
        std::mt19937 engine(42);
        ByteBuffer made;
        made.reserve(kInputSize);
        while (made.size() < kInputSize) {
            if (engine() % 16 == 0) {
                made.push_back(static_cast<unsigned char>(engine()));
            } else {
                const std::string_view word = words[engine() % std::size(words)];
                made.insert(made.end(), word.begin(), word.end());
            }
        }
        made.resize(kInputSize);
        return made;
    }();
    return bytes;
}

void setProcessed(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kInputSize));
}

void BM_CabinetCompressBuffer(benchmark::State& state) {
    const ByteBuffer& data = input();
    for (auto _ : state) {
        ByteBuffer cabinet;
        CabCompressedBuffer::CompressBuffer(data, cabinet, -1);
        benchmark::DoNotOptimize(cabinet.data());
    }
    setProcessed(state);
}

void BM_ZlibCompress2(benchmark::State& state) {
    const ByteBuffer& data = input();
    for (auto _ : state) {
        std::vector<unsigned char> out(compressBound(kInputSize));
        uLongf length = out.size();
        compress2(out.data(), &length, data.data(), kInputSize, Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_CabinetUncompressBuffer(benchmark::State& state) {
    ByteBuffer cabinet;
    CabCompressedBuffer::CompressBuffer(input(), cabinet, -1);
    for (auto _ : state) {
        ByteBuffer out;
        CabCompressedBuffer::UncompressBuffer(cabinet, out);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_ZlibUncompress(benchmark::State& state) {
    const ByteBuffer& data = input();
    std::vector<unsigned char> packed(compressBound(kInputSize));
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, data.data(), kInputSize, Z_DEFAULT_COMPRESSION);
    for (auto _ : state) {
        std::vector<unsigned char> out(kInputSize);
        uLongf length = out.size();
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

} // namespace

BENCHMARK(BM_CabinetCompressBuffer);
BENCHMARK(BM_ZlibCompress2);
BENCHMARK(BM_CabinetUncompressBuffer);
BENCHMARK(BM_ZlibUncompress);
BENCHMARK_MAIN();
