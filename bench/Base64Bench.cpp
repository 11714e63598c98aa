// KelvoUtilities::Base64Encode and Base64Decode beside OpenSSL's
// EVP_EncodeBlock and EVP_DecodeBlock on the same 1 MiB, in the same run. Ours
// runs without line breaks here, as the peer does. Ours writes and reads
// UTF-16 text, so the peer does the same work on the same input and output:
// its text is widened into a UTF-16 buffer after encoding, and narrowed from
// the UTF-16 text before decoding, through buffers made once, as ours are.
#include "hosting/utilities/KelvoUtilities.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Measures Base64 in both directions, pairing each library call with an OpenSSL call that also
// converts between char and UTF-16. All four benchmarks take their input from randomBytes, and
// both decoders start from the text ourText makes. Results are checked outside the timed loops:
// the two encoders' texts against each other, and the library's decoded bytes against the input.
// Every rate counts the 1 MiB of binary data, not the longer text, so the figures compare
// directly.
constexpr int kBytes = 1 << 20;

// The fixed seed gives the same bytes on every call, so separately run benchmarks work on equal
// data.
std::vector<unsigned char> randomBytes() {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(kBytes);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// The size variable carries the buffer's capacity into the call and the length written out of it,
// so the text is cut to that length afterwards.
std::u16string ourText(const std::vector<unsigned char>& bytes) {
    int size =
        KelvoUtilities::Base64EncodeGetRequiredLength(kBytes, KelvoUtilities::kBase64FlagNoCrLf);
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    KelvoUtilities::Base64Encode(bytes.data(), kBytes, text.data(), &size,
                                 KelvoUtilities::kBase64FlagNoCrLf);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

std::string peerText(const std::vector<unsigned char>& bytes) {
    // Adding 2 before dividing rounds up to whole groups of three: 1048576 bytes make 349526
    // groups, or 1398104 characters. The extra one is for the terminating NUL that EVP_EncodeBlock
    // writes but leaves out of its returned length.
    std::string text(4 * ((kBytes + 2) / 3) + 1, '\0');
    const int size =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), kBytes);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

void BM_KelvoBase64Encode(benchmark::State& state) {
    const auto bytes = randomBytes();
    const std::string peer = peerText(bytes);
    if (ourText(bytes) != std::u16string(peer.begin(), peer.end())) {
        state.SkipWithError("Base64Encode differs from EVP_EncodeBlock");
    }
    int capacity =
        KelvoUtilities::Base64EncodeGetRequiredLength(kBytes, KelvoUtilities::kBase64FlagNoCrLf);
    std::u16string text(static_cast<std::size_t>(capacity), u'\0');
    for (auto _ : state) {
        // Set again on each pass, because the call overwrites it with the length written.
        int size = capacity;
        KelvoUtilities::Base64Encode(bytes.data(), kBytes, text.data(), &size,
                                     KelvoUtilities::kBase64FlagNoCrLf);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_OpenSslEncodeBlockThenWiden(benchmark::State& state) {
    const auto bytes = randomBytes();
    std::string text(4 * ((kBytes + 2) / 3) + 1, '\0');
    std::u16string wide(text.size(), u'\0');
    for (auto _ : state) {
        const int size =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), kBytes);
        for (int i = 0; i < size; ++i) {
            wide[static_cast<std::size_t>(i)] = static_cast<unsigned char>(text[i]);
        }
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_KelvoBase64Decode(benchmark::State& state) {
    const auto bytes = randomBytes();
    const std::u16string text = ourText(bytes);
    // One byte per character is more than enough, as four characters decode to at most three
    // bytes. The spare end is cut off before the comparison below.
    std::vector<unsigned char> decoded(text.size());
    for (auto _ : state) {
        int size = static_cast<int>(decoded.size());
        KelvoUtilities::Base64Decode(text.data(), static_cast<int>(text.size()), decoded.data(),
                                     &size);
        benchmark::DoNotOptimize(decoded.data());
    }
    decoded.resize(kBytes);
    if (decoded != bytes) {
        state.SkipWithError("Base64Decode did not give the bytes back");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_NarrowThenOpenSslDecodeBlock(benchmark::State& state) {
    const auto bytes = randomBytes();
    const std::u16string wide = ourText(bytes);
    std::vector<unsigned char> text(wide.size());
    std::vector<unsigned char> decoded(text.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < wide.size(); ++i) {
            text[i] = static_cast<unsigned char>(wide[i]);
        }
        // EVP_DecodeBlock counts padding as data: the last group holds one real byte, so it
        // returns 1048578, two more than the input, which the buffer has room for.
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(decoded.data(), text.data(), static_cast<int>(text.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

} // namespace

BENCHMARK(BM_KelvoBase64Encode);
BENCHMARK(BM_OpenSslEncodeBlockThenWiden);
BENCHMARK(BM_KelvoBase64Decode);
BENCHMARK(BM_NarrowThenOpenSslDecodeBlock);

BENCHMARK_MAIN();
