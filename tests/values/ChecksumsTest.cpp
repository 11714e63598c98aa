#include "values/Checksum.h"
#include "values/Crc32.h"
#include "values/Hash32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
win::DWORD lengthOf(const std::string& text) {
    return static_cast<win::DWORD>(text.size());
}

// The bit-at-a-time definition of the reflected CRC-32 register, as the oracle.
win::DWORD referenceRegisterRun(win::DWORD reg, const unsigned char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg >> 1) ^ ((reg & 1u) != 0 ? 0xEDB88320u : 0u);
        }
    }
    return reg;
}

struct DigestCase {
    std::string input;
    win::DWORD crc;
    win::DWORD hash32;
    win::WORD hash16;
    win::WORD checksum;
};

} // namespace

TEST(Checksums, DigestsOfKnownInputs) {
    // Values cross-checked with zlib's crc32 and a short script of the two sums.
    const std::vector<DigestCase> cases = {
        {"", 0u, 0u, 0u, 0xFFFFu},
        {"abc", 0x352441C2u, 0x35242641u, 0x5B65u, 0x9D38u},
        {"123456789", 0xCBF43926u, 0xCD8C97CFu, 0x655Bu, 0x2AEDu},
        {std::string("\xFF\xFF", 2), 0xFFFF0000u, 0xFFFF10EFu, 0x10EEu, 0xFFFDu},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(Crc32::GetCrc(bytesOf(c.input), lengthOf(c.input)), c.crc);
        EXPECT_EQ(Hash32::GetHash32(bytesOf(c.input), lengthOf(c.input)), c.hash32);
        EXPECT_EQ(Hash32::GetHash16(bytesOf(c.input), lengthOf(c.input)), c.hash16);
        EXPECT_EQ(Checksum::GetChecksum(bytesOf(c.input), lengthOf(c.input)), c.checksum);
    }
}

TEST(Checksums, RunningCrcContinuesOverSplitInput) {
    const std::string ab = "ab";
    const std::string c = "c";
    const win::DWORD first = Crc32::GetCrc(bytesOf(ab), lengthOf(ab));
    EXPECT_EQ(Crc32::GetCrc(bytesOf(c), lengthOf(c), ~first), 0x352441C2u);
    // The running form from 0xFFFFFFFF is the plain form; an empty range gives
    // the complement of the running value.
    EXPECT_EQ(Crc32::GetCrc(bytesOf(ab), 2, 0xFFFFFFFFu), first);
    EXPECT_EQ(Crc32::GetCrc(bytesOf(ab), 0, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(Crc32::GetCrc(bytesOf(ab), 0, 0x12345678u), ~0x12345678u);
}

TEST(Checksums, CrcMatchesTheBitwiseDefinitionOnSeededRandomInput) {
    std::mt19937 random(20240305);
    std::vector<unsigned char> data(70000);
    for (unsigned char& b : data) {
        b = static_cast<unsigned char>(random());
    }
    // Every length around the bulk path's block sizes, at every alignment, then
    // larger random slices, each also split in two through the running form.
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    for (std::size_t length = 0; length <= 300; ++length) {
        slices.emplace_back(length % 16, length);
    }
    for (int i = 0; i < 200; ++i) {
        const std::size_t length = random() % 65000;
        slices.emplace_back(random() % 1000, length);
    }
    for (auto [offset, length] : slices) {
        SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
        const unsigned char* bytes = data.data() + offset;
        const win::DWORD expected =
            length == 0 ? 0u : ~referenceRegisterRun(0xFFFFFFFFu, bytes, length);
        const win::DWORD whole = Crc32::GetCrc(bytes, static_cast<win::DWORD>(length));
        ASSERT_EQ(whole, expected);
        const std::size_t cut = length / 3;
        const win::DWORD head = Crc32::GetCrc(bytes, static_cast<win::DWORD>(cut), 0xFFFFFFFFu);
        ASSERT_EQ(Crc32::GetCrc(bytes + cut, static_cast<win::DWORD>(length - cut), ~head),
                  expected);
    }
}

TEST(Checksums, RunningCrcTakesItsStartValueAsGiven) {
    std::vector<unsigned char> data(4096);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    for (win::DWORD start : {0u, 1u, 0x80000000u, 0xDEADBEEFu}) {
        for (std::size_t length : {1u, 63u, 64u, 200u, 4096u}) {
            SCOPED_TRACE("start " + std::to_string(start) + " length " + std::to_string(length));
            EXPECT_EQ(Crc32::GetCrc(data.data(), static_cast<win::DWORD>(length), start),
                      ~referenceRegisterRun(start, data.data(), length));
        }
    }
}

TEST(Checksums, HashCornerCases) {
    EXPECT_EQ(Hash32::GetHash32(nullptr, 5), 0u);
    EXPECT_EQ(Hash32::GetHash16(nullptr, 5), 0u);
    EXPECT_EQ(Hash32::Hash16FromHash32(0x00010001u), 2u);
    EXPECT_EQ(Hash32::Hash16FromHash32(0xFFFF0001u), 0u);

    const std::string abc = "abc";
    const win::DWORD abcHash = Hash32::GetHash32(bytesOf(abc), 3);
    EXPECT_EQ(Hash32::AddToHash32(0, bytesOf(abc), 0), 0u);
    EXPECT_EQ(Hash32::AddToHash32(7, nullptr, 3), 7u);
    EXPECT_EQ(Hash32::AddToHash32(5, bytesOf(abc), 3), 5u + abcHash);
    // A running hash that wraps to 0 is kept away from the "no input" value.
    EXPECT_EQ(Hash32::AddToHash32(0u - abcHash, bytesOf(abc), 3), 0xFFFFFFFFu);
}

TEST(Checksums, HashOfARangeWhoseShiftHashEqualsItsCrcIsOne) {
    // Found by an offline search: CRC-32 and shift hash are both 0x00008B13.
    const unsigned char bytes[6] = {0x00, 0x00, 0x08, 0x04, 0x62, 0xF3};
    ASSERT_EQ(Crc32::GetCrc(bytes, 6), 0x00008B13u);
    EXPECT_EQ(Hash32::GetHash32(bytes, 6), 1u);
    EXPECT_EQ(Hash32::GetHash16(bytes, 6), 1u);
    // A running hash at 0xFFFFFFFF that takes in this range wraps to 0 and is
    // kept away from the "no input" value.
    EXPECT_EQ(Hash32::AddToHash32(0xFFFFFFFFu, bytes, 6), 0xFFFFFFFFu);
}

TEST(Checksums, DeviceModeHashCoversPublicAndPrivateParts) {
    struct DeviceModeWithPrivatePart {
        win::DEVMODEW publicPart;
        unsigned char privatePart[8];
    } mode{};
    mode.publicPart.dmSize = sizeof(win::DEVMODEW);
    mode.publicPart.dmDriverExtra = sizeof mode.privatePart;
    std::memcpy(mode.privatePart, "private!", 8);
    const auto* raw = reinterpret_cast<const unsigned char*>(&mode);
    EXPECT_EQ(Hash32::GetHash32(&mode.publicPart),
              Hash32::GetHash32(raw, sizeof(win::DEVMODEW) + 8));

    mode.publicPart.dmSize = 0;
    mode.publicPart.dmDriverExtra = 0;
    EXPECT_EQ(Hash32::GetHash32(&mode.publicPart), 0u);
    EXPECT_EQ(Hash32::GetHash32(static_cast<const win::DEVMODEW*>(nullptr)), 0u);
}

TEST(Checksums, ChecksumReadsNoByteBeyondTheLength) {
    // An odd length adds its last byte alone; the byte after it must not count.
    const unsigned char bytes[4] = {0x61, 0x62, 0x63, 0x7F};
    EXPECT_EQ(Checksum::GetChecksum(bytes, 3), 0x9D38u);
    EXPECT_EQ(Checksum::GetChecksum(bytes, 0), 0xFFFFu);
}

TEST(Checksums, BufferAndStringOverloadsHashTheirBytes) {
    EXPECT_EQ(Hash32::GetHash32(ByteBuffer({'a', 'b', 'c'})), 0x35242641u);
    EXPECT_EQ(Hash32::GetHash32(ByteBuffer()), 0u);
    const unsigned char unitA[2] = {0x41, 0x00};
    EXPECT_EQ(Hash32::GetHash32(CXString(u"A")), Hash32::GetHash32(unitA, 2));
    EXPECT_EQ(Hash32::GetHash32(CXString()), 0u);
}
