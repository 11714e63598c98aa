// The folding path of the CRC-32, chosen at run time, against the table path
// it stands in for, on seeded random input of every length class it handles.
#include "platform/kernel/Crc32Folding.h"
#include "platform/kernel/ZlibCrc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(Crc32Folding, IsChosenByWhatTheProcessorReports) {
#if defined(__x86_64__)
    EXPECT_EQ(win::Crc32Folding::isAvailable(),
              __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
#else
    EXPECT_FALSE(win::Crc32Folding::isAvailable());
#endif
}

TEST(Crc32Folding, GivesTheRegisterOfTheTablePath) {
    std::mt19937 random(20240305);
    std::vector<unsigned char> bytes(4096 + 17);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    for (std::size_t length : {64u, 65u, 127u, 128u, 255u, 256u, 257u, 511u, 1000u, 4113u}) {
        for (std::uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", start " + std::to_string(start));
            const std::uint32_t table = ~win::zlibCrc32(~start, bytes.data(), length);
            EXPECT_EQ(win::Crc32Folding::runRegister(start, bytes.data(), length), table);
        }
    }
}

} // namespace
