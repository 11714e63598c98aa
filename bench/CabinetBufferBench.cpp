// The Cabinet compressed buffer (a one-file MSZIP cabinet built and read
// through FCI and FDI over memory pseudo-files) beside the same cabinet made
// and read with zlib directly, on the same 1 MiB, in the same run: 32 KiB
// blocks, each "CK" and one raw deflate stream at zlib's default level that
// may refer to the 32 KiB before it, each data block's checksum written and
// checked. Before timing, each side reads the other's cabinet back to the
// input. Every side allocates its output afresh in each iteration.
#include "compression/CabCompressedBuffer.h"

#include "CompressibleInput.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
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

// The peer: the cabinet layout written and read by hand, the blocks with zlib.
constexpr std::size_t kBlock = 32768;
constexpr char kName[] = "//Uncompressed-Data//";
constexpr std::size_t kDataStart = 36 + 8 + 16 + sizeof(kName);

void putLe(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint32_t getLe(const unsigned char* bytes, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The cabinet checksum: the XOR of the little-endian 32-bit words, the last
// one to three bytes taken as one value, first byte highest.
std::uint32_t cabinetChecksum(const unsigned char* bytes, std::size_t count, std::uint32_t seed) {
    std::uint32_t sum = seed;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        sum ^= getLe(bytes + i, 4);
    }
    std::uint32_t tail = 0;
    for (; i < count; ++i) {
        tail = tail << 8 | bytes[i];
    }
    return sum ^ tail;
}

std::vector<unsigned char> peerCabinet(const ByteBuffer& data) {
    const std::size_t blocks = (data.size() + kBlock - 1) / kBlock;
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(kDataStart + blocks * (8 + 2 + deflateBound(&stream, kBlock)));
    std::size_t at = kDataStart;
    for (std::size_t offset = 0; offset < data.size(); offset += kBlock) {
        const std::size_t size = std::min(kBlock, data.size() - offset);
        deflateReset(&stream);
        if (offset != 0) {
            deflateSetDictionary(&stream, data.data() + offset - kBlock, kBlock);
        }
        unsigned char* packed = out.data() + at + 8;
        packed[0] = 'C';
        packed[1] = 'K';
        stream.next_in = const_cast<unsigned char*>(data.data() + offset);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = packed + 2;
        stream.avail_out = static_cast<uInt>(out.size() - at - 10);
        deflate(&stream, Z_FINISH);
        const std::size_t packedSize = 2 + stream.total_out;
        putLe(out, at + 4, static_cast<std::uint32_t>(packedSize), 2);
        putLe(out, at + 6, static_cast<std::uint32_t>(size), 2);
        putLe(out, at,
              cabinetChecksum(out.data() + at + 4, 4, cabinetChecksum(packed, packedSize, 0)), 4);
        at += 8 + packedSize;
    }
    deflateEnd(&stream);
    out.resize(at);
    std::memset(out.data(), 0, kDataStart);
    std::memcpy(out.data(), "MSCF", 4);
    putLe(out, 8, static_cast<std::uint32_t>(at), 4);
    putLe(out, 16, 44, 4); // the file entries follow the folder
    putLe(out, 24, 3, 1);  // version 1.3
    putLe(out, 25, 1, 1);
    putLe(out, 26, 1, 2); // one folder
    putLe(out, 28, 1, 2); // one file
    putLe(out, 36, static_cast<std::uint32_t>(kDataStart), 4);
    putLe(out, 40, static_cast<std::uint32_t>(blocks), 2);
    putLe(out, 42, 1, 2); // MSZIP
    putLe(out, 44, static_cast<std::uint32_t>(data.size()), 4);
    std::memcpy(out.data() + 60, kName, sizeof(kName));
    return out;
}

// False when a checksum or a block disagrees.
bool peerExpand(const unsigned char* cabinet, std::size_t size, std::vector<unsigned char>& out) {
    const std::uint32_t total = getLe(cabinet + getLe(cabinet + 16, 4), 4);
    const std::size_t blocks = getLe(cabinet + 40, 2);
    out.resize(total);
    z_stream stream{};
    inflateInit2(&stream, -15);
    std::size_t at = getLe(cabinet + 36, 4);
    std::size_t produced = 0;
    bool good = true;
    for (std::size_t block = 0; block < blocks && good; ++block) {
        const std::size_t packedSize = getLe(cabinet + at + 4, 2);
        const std::size_t expanded = getLe(cabinet + at + 6, 2);
        const unsigned char* packed = cabinet + at + 8;
        good = at + 8 + packedSize <= size && produced + expanded <= total &&
               getLe(cabinet + at, 4) ==
                   cabinetChecksum(cabinet + at + 4, 4, cabinetChecksum(packed, packedSize, 0)) &&
               packed[0] == 'C' && packed[1] == 'K';
        if (!good) {
            break;
        }
        inflateReset(&stream);
        const std::size_t history = std::min(produced, kBlock);
        if (history != 0) {
            inflateSetDictionary(&stream, out.data() + produced - history,
                                 static_cast<uInt>(history));
        }
        stream.next_in = const_cast<unsigned char*>(packed + 2);
        stream.avail_in = static_cast<uInt>(packedSize - 2);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(expanded);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        good = (result == Z_STREAM_END || result == Z_OK) && stream.avail_out == 0;
        produced += expanded;
        at += 8 + packedSize;
    }
    inflateEnd(&stream);
    return good && produced == total;
}

// Each side reads the other's cabinet back to the input.
bool cabinetsAgree() {
    const ByteBuffer& data = input();
    const std::vector<unsigned char> peer = peerCabinet(data);
    ByteBuffer fromPeer;
    CabCompressedBuffer::UncompressBuffer(ByteBuffer(peer.begin(), peer.end()), fromPeer);
    ByteBuffer ours;
    CabCompressedBuffer::CompressBuffer(data, ours, -1);
    std::vector<unsigned char> fromOurs;
    return fromPeer == data && peerExpand(ours.data(), ours.size(), fromOurs) &&
           fromOurs.size() == data.size() &&
           std::memcmp(fromOurs.data(), data.data(), data.size()) == 0;
}

void BM_ZlibMszipCabinetCompress(benchmark::State& state) {
    if (!cabinetsAgree()) {
        state.SkipWithError("the cabinets do not read back");
    }
    const ByteBuffer& data = input();
    for (auto _ : state) {
        std::vector<unsigned char> cabinet = peerCabinet(data);
        benchmark::DoNotOptimize(cabinet.data());
    }
    setProcessed(state);
}

void BM_ZlibMszipCabinetExpand(benchmark::State& state) {
    const std::vector<unsigned char> cabinet = peerCabinet(input());
    for (auto _ : state) {
        std::vector<unsigned char> out;
        if (!peerExpand(cabinet.data(), cabinet.size(), out)) {
            state.SkipWithError("the cabinet did not expand");
        }
        benchmark::DoNotOptimize(out.data());
    }
    setProcessed(state);
}

} // namespace

BENCHMARK(BM_CabinetCompressBuffer);
BENCHMARK(BM_ZlibMszipCabinetCompress);
BENCHMARK(BM_CabinetUncompressBuffer);
BENCHMARK(BM_ZlibMszipCabinetExpand);
BENCHMARK_MAIN();
