// The Cabinet compressed buffer (a one-file MSZIP cabinet built and read
// through FCI and FDI over memory pseudo-files) beside zlib's own compress2
// and uncompress on the same 1 MiB, in the same run. Every side allocates its
// output afresh in each iteration.
#include "compression/CabCompressedBuffer.h"

#include "CompressibleInput.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 1u << 20;

const ByteBuffer& input() {
    static const ByteBuffer bytes = corvane::bench::compressibleInput(kInputSize);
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
