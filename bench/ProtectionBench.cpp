// CorvaneEncryption's whole-buffer encryption and decryption of 64 MiB beside
// OpenSSL's EVP AES-256-CBC making and reading the same container, and the
// telemetry digest of a 40-character text beside EVP_Digest of its UTF-8. Both
// sides allocate a fresh output buffer per iteration.
#include "protection/CorvaneEncryption.h"
#include "protection/DataEncrypter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// 67,108,864 bytes. The value must stay within int, because the lengths are cast to int for both
// libraries. Being a multiple of 16, it makes the CBC padding a whole extra block.
constexpr std::size_t kBufferSize = 64u << 20;
// A fixed salt makes the two encryptions comparable byte for byte; with random salts, equal
// plaintexts would give different containers.
const unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Declared as an array so that sizeof minus 1 gives the 23 characters without the terminator; on a
// pointer it would give the pointer's size.
const char kPassPhrase[] = "a benchmark pass phrase";

ByteBuffer randomBytes(std::size_t size) {
    std::mt19937_64 random(42);
    ByteBuffer bytes(size);
    // Fills whole 8-byte words only, so a size of 20 would leave the last 4 bytes as constructed.
    // The buffer size used here divides evenly. The fixed seed repeats the same bytes in every
    // run.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

const ByteBuffer& plaintext() {
    static const ByteBuffer bytes = randomBytes(kBufferSize);
    return bytes;
}

// The openssl tool's salted container, made with EVP directly.
ByteBuffer evpEncrypt(const ByteBuffer& plain) {
    unsigned char key[32];
    unsigned char iv[16];
    // One round of SHA-256 over pass phrase and salt yields 32 bytes per digest, so a second,
    // chained digest is needed to cover the 48 bytes of key and IV.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), kSalt,
                   reinterpret_cast<const unsigned char*>(kPassPhrase), sizeof kPassPhrase - 1, 1,
                   key, iv);
    // Room for the 16-byte header, the ciphertext and at most one block of padding, since the
    // final length is known only after the last EVP call.
    ByteBuffer out(16 + plain.size() + 16);
    std::memcpy(out.data(), "Salted__", 8);
    std::memcpy(out.data() + 8, kSalt, 8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(context, out.data() + 16, &written, plain.data(),
                      static_cast<int>(plain.size()));
    // Update has written the full blocks and this call adds the padding block. For the benchmark's
    // input, written is 67,108,864 and last is 16, so the container ends up 67,108,896 bytes long.
    EVP_EncryptFinal_ex(context, out.data() + 16 + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(16 + static_cast<std::size_t>(written + last));
    return out;
}

ByteBuffer evpDecrypt(const ByteBuffer& container) {
    unsigned char key[32];
    unsigned char iv[16];
    // The salt comes from bytes 8 to 15 of the container, so the key matches whatever salt was
    // used to encrypt. The container must hold at least the 16 header bytes, because that length
    // is subtracted as unsigned below.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), container.data() + 8,
                   reinterpret_cast<const unsigned char*>(kPassPhrase), sizeof kPassPhrase - 1, 1,
                   key, iv);
    ByteBuffer out(container.size() - 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_DecryptUpdate(context, out.data(), &written, container.data() + 16,
                      static_cast<int>(container.size() - 16));
    // Update holds back the last block, because it may be padding. Final checks that padding and
    // drops it, so written plus last is the plaintext length.
    EVP_DecryptFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

ByteBuffer oursEncrypt(const ByteBuffer& plain) {
    CorvaneEncryption encryption(kSalt, 8, 1);
    ByteBuffer out;
    CXString passPhrase(kPassPhrase);
    // The cast drops const from a buffer that all the benchmarks share, so the callee must leave
    // the input as it is.
    encryption.EncryptByteBuffer(const_cast<unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size()), out, passPhrase, true);
    return out;
}

ByteBuffer oursDecrypt(const ByteBuffer& container) {
    // No salt is given here, unlike in oursEncrypt; the container carries it in its header.
    CorvaneEncryption encryption;
    ByteBuffer out;
    CXString passPhrase(kPassPhrase);
    encryption.DecryptByteBuffer(const_cast<unsigned char*>(container.data()),
                                 static_cast<int>(container.size()), out, passPhrase, true);
    return out;
}

const ByteBuffer& container() {
    // Made by EVP rather than by oursEncrypt, so decrypting it also shows that each side can read
    // the other's format.
    static const ByteBuffer bytes = evpEncrypt(plaintext());
    return bytes;
}

void checkSameContainer(benchmark::State& state) {
    // Covers both directions before any timing starts. A mismatch in encryption already ends the
    // test, and the skipped benchmark then runs no iterations.
    if (oursEncrypt(plaintext()) != container() || oursDecrypt(container()) != plaintext()) {
        state.SkipWithError("CorvaneEncryption and EVP disagree");
    }
}

void BM_CorvaneEncryptionEncryptByteBuffer(benchmark::State& state) {
    checkSameContainer(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(oursEncrypt(plaintext()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

void BM_EvpAes256CbcEncrypt(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(evpEncrypt(plaintext()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

void BM_CorvaneEncryptionDecryptByteBuffer(benchmark::State& state) {
    checkSameContainer(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(oursDecrypt(container()));
    }
    // Throughput counts plaintext bytes, as in the encryption runs, not the 32 bytes of header and
    // padding the container adds.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

void BM_EvpAes256CbcDecrypt(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(evpDecrypt(container()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

// 40 characters, mixed case with a few letters outside ASCII.
const std::u16string kIdentity = u"Kelvo-Printer-9000@Büro.Example.COM/Ünit";

void BM_TelemetryDigest(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(kIdentity));
    }
}

void BM_EvpDigestOfUtf8(benchmark::State& state) {
    // The text is already lower-cased and in UTF-8, so this peer measures the hash alone, without
    // the case and encoding conversion. Its 40 characters take 42 bytes, as each ü needs two.
    const std::string utf8 = "kelvo-printer-9000@büro.example.com/ünit";
    for (auto _ : state) {
        // 32 bytes is the length of a SHA-256 digest.
        ByteBuffer digest(32);
        unsigned int size = 0;
        EVP_Digest(utf8.data(), utf8.size(), digest.data(), &size, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
}

} // namespace

BENCHMARK(BM_CorvaneEncryptionEncryptByteBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvpAes256CbcEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorvaneEncryptionDecryptByteBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvpAes256CbcDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelemetryDigest);
BENCHMARK(BM_EvpDigestOfUtf8);
BENCHMARK_MAIN();
