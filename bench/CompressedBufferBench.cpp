// The zlib compressed buffer beside zlib's own compress2 and uncompress on
// the same 4 MiB, in the same run. Every side allocates its output afresh in
// each iteration: the peer a vector of compressBound (or original) size, ours
// whatever the operation needs. The expansion of a stream of unknown size
// (UncompressBuffer) is also measured at 64 KiB and 16 MiB beside uncompress
// of the same stream, to which the size is given.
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

// The first size bytes of the 16 MiB input (its first 4 MiB are input()).
const ByteBuffer& sizedInput(std::size_t size) {
    static const ByteBuffer bytes = corvane::bench::compressibleInput(16u << 20);
    static ByteBuffer prefix;
    prefix.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return prefix;
}

void BM_ZlibUncompress(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const ByteBuffer& data = sizedInput(size); // built before the timing starts
    std::vector<unsigned char> packed(compressBound(size));
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, data.data(), size, Z_DEFAULT_COMPRESSION);
    packed.resize(packedLength);
    for (auto _ : state) {
        std::vector<unsigned char> out(size);
        uLongf length = out.size();
        if (uncompress(out.data(), &length, packed.data(), packed.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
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
    const auto size = static_cast<std::size_t>(state.range(0));
    const ByteBuffer& data = sizedInput(size); // built before the timing starts
    ByteBuffer packed;
    ZlibCompressedBuffer::CompressBuffer(data, packed, -1);
    ByteBuffer out;
    for (auto _ : state) {
        out = ByteBuffer();
        ZlibCompressedBuffer::UncompressBuffer(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data) {
        state.SkipWithError("the expansion is not the input");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

} // namespace

BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCreateWithUncompressedData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCompressBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursGetOriginalData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursUncompressBuffer)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
