// Decrypts arbitrary bytes as salted containers, whole and in two pieces, with
// a pass phrase taken from the input: no crash, no over-read, a refusal is an
// empty result, and whatever decrypts is shorter than its ciphertext. The
// input also goes through an encryption, which must decrypt back to it.
#include "FuzzMachineFolder.h"
#include "protection/CorvaneEncryption.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Exactly the bytes on the heap, so any over-read shows.
std::vector<unsigned char> heapCopy(const std::uint8_t* data, std::size_t size) {
    return std::vector<unsigned char>(data, data + size);
}

void decryptWhole(std::vector<unsigned char> data, ByteBuffer& passPhrase) {
    CorvaneEncryption encryption;
    ByteBuffer out;
    const bool decrypted = encryption.DecryptByteBuffer(data.data(), static_cast<int>(data.size()),
                                                        out, passPhrase, true);
    check(decrypted || out.empty());
    check(out.size() <= data.size());
}

void decryptInTwoPieces(std::vector<unsigned char> data, std::size_t split,
                        ByteBuffer& passPhrase) {
    CorvaneEncryption encryption;
    ByteBuffer first;
    ByteBuffer second;
    split = data.empty() ? 0 : split % data.size();
    std::vector<unsigned char> head(data.begin(), data.begin() + static_cast<long>(split));
    std::vector<unsigned char> tail(data.begin() + static_cast<long>(split), data.end());
    const bool firstDecrypted = encryption.DecryptByteBuffer(
        head.data(), static_cast<int>(head.size()), first, passPhrase, false);
    check(firstDecrypted || first.empty());
    const bool secondDecrypted = encryption.DecryptByteBuffer(
        tail.data(), static_cast<int>(tail.size()), second, passPhrase, true);
    check(secondDecrypted || second.empty());
}

void roundTrip(const std::vector<unsigned char>& plain) {
    static const unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CorvaneEncryption encryption(kSalt, 8, 1);
    CXString text(u"fuzzing pass phrase");
    ByteBuffer in(plain.begin(), plain.end());
    ByteBuffer container;
    check(encryption.EncryptByteBuffer(in, container, text, true));
    check(container.size() == 16 + (plain.size() / 16 + 1) * 16);
    CorvaneEncryption reader;
    CXString same(u"fuzzing pass phrase");
    ByteBuffer back;
    check(reader.DecryptByteBuffer(container, back, same, true) || plain.empty());
    check(back == in);
}

} // namespace

// A caught exception is reported to the exception facility, which reads the
// machine's facts: the run gets a machine of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("EncryptedContainers");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte splits the pieces, the second gives the pass phrase's
    // length (up to 15 bytes), which follows; the rest is the container.
    const std::size_t split = data[0];
    const std::size_t phraseLength = data[1] & 0x0F;
    if (size < 2 + phraseLength) {
        return 0;
    }
    ByteBuffer passPhrase(data + 2, data + 2 + phraseLength);
    const std::vector<unsigned char> container =
        heapCopy(data + 2 + phraseLength, size - 2 - phraseLength);
    decryptWhole(container, passPhrase);
    decryptInTwoPieces(container, split, passPhrase);
    if (container.size() <= 256) {
        roundTrip(container);
    }
    return 0;
}
