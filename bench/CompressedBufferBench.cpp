// The zlib compressed buffer beside zlib's own compress2 and uncompress on
// the same 4 MiB, in the same run. Every side allocates its output afresh in
// each iteration: the peer a vector of compressBound (or original) size, ours
// whatever the operation needs.
#include "compression/ZlibCompressedBuffer.h"

#include "CompressibleInput.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 4u << 20;

const ByteBuffer& input() {
    static const ByteBuffer bytes = corvane::bench::compressibleInput(kInputSize);
    return bytes;
}

void setProcessed(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kInputSize));
}

std::vector<unsigned char> peerCompressed() {
    const ByteBuffer& data = input();
    std::vector<unsigned char> out(compressBound(kInputSize));
    uLongf length = out.size();
    compress2(out.data(), &length, data.data(), kInputSize, Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

void BM_ZlibCompress2(benchmark::State& state) {
    const ByteBuffer& data = input(); // built before the timing starts
    for (auto _ : state) {
        std::vector<unsigned char> out(compressBound(kInputSize));
        uLongf length = out.size();
        if (compress2(out.data(), &length, data.data(), kInputSize, Z_DEFAULT_COMPRESSION) !=
            Z_OK) {
            state.SkipWithError("compress2 failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_OursCreateWithUncompressedData(benchmark::State& state) {
    const ByteBuffer& data = input(); // built before the timing starts
    for (auto _ : state) {
        auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, -1);
        benchmark::DoNotOptimize(stored->GetCompressedBufferStateLpbyte());
    }
    setProcessed(state);
}

void BM_OursCompressBuffer(benchmark::State& state) {
    const ByteBuffer& data = input(); // built before the timing starts
    for (auto _ : state) {
        ByteBuffer out;
        ZlibCompressedBuffer::CompressBuffer(data, out, -1);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_ZlibUncompress(benchmark::State& state) {
    static_cast<void>(input()); // built before the timing starts
    const std::vector<unsigned char> packed = peerCompressed();
    for (auto _ : state) {
        std::vector<unsigned char> out(kInputSize);
        uLongf length = out.size();
        if (uncompress(out.data(), &length, packed.data(), packed.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_OursGetOriginalData(benchmark::State& state) {
    const ByteBuffer& data = input(); // built before the timing starts
    const auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, -1);
    for (auto _ : state) {
        ByteBuffer out;
        stored->GetOriginalData(out);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

void BM_OursUncompressBuffer(benchmark::State& state) {
    const ByteBuffer& data = input(); // built before the timing starts
    ByteBuffer packed;
    ZlibCompressedBuffer::CompressBuffer(data, packed, -1);
    for (auto _ : state) {
        ByteBuffer out;
        ZlibCompressedBuffer::UncompressBuffer(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

} // namespace

BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCreateWithUncompressedData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCompressBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursGetOriginalData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursUncompressBuffer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
