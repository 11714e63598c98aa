/*
 * Checks a version made of four unsigned 16-bit parts through each form it takes: two LONG halves,
 * an eight-byte stored form, ordering, and display texts. Most checks go through textOf, which
 * reads the parts back as plain decimals, so a mistake in GetWordComponents would show up across
 * the tests. The stored form is read with a cursor and a remaining count that the reader advances
 * together, and a failed read must leave both as they were.
 */
#include "values/DriverVersion.h"

#include "errors/ExceptionClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string textOf(const DriverVersion& v) {
    win::WORD a, b, c, d;
    v.GetWordComponents(a, b, c, d);
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d);
}
} // namespace

TEST(DriverVersion, BuildVersionIsAConstantOfTheImage) {
    EXPECT_EQ(textOf(gkoCurrentBuildDriverVersion), "8.158.0.0");
    EXPECT_EQ(textOf(DriverVersion()), "0.0.0.0");
}

TEST(DriverVersion, TwoLongHalvesRoundTrip) {
    // Each half packs two parts, the first in its high word: 524288 is 8 * 65536 + 0 and 65538 is
    // 1 * 65536 + 2, hence 8.0.1.2.
    const DriverVersion v(static_cast<win::LONG>(524288), static_cast<win::LONG>(65538));
    EXPECT_EQ(textOf(v), "8.0.1.2");
    win::LONG high = 0, low = 0;
    v.GetLongComponents(high, low);
    EXPECT_EQ(high, 524288);
    EXPECT_EQ(low, 65538);

    // A part of 0x8000 or more in the high word of a half gives a negative value.
    DriverVersion(0x8000, 1, 0xFFFF, 0xFFFF).GetLongComponents(high, low);
    EXPECT_EQ(high, static_cast<win::LONG>(0x80000001u));
    EXPECT_EQ(low, -1);
    EXPECT_EQ(textOf(DriverVersion(high, low)), "32768.1.65535.65535");
}

TEST(DriverVersion, OrdersPartByPartUnsigned) {
    const std::vector<DriverVersion> ascending = {
        {8, 158, 0, 0}, {8, 158, 0, 1}, {8, 159, 0, 0}, {9, 0, 0, 0}, {65535, 0, 0, 0}};
    // Each pair is compared in both orders and with itself, so an operator that holds both ways
    // round is caught.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(textOf(ascending[i]) + " vs " + textOf(ascending[j]));
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
    // The first part decides although the later ones are larger. Compared as signed 16-bit values,
    // 65535 would be -1 and sort below 1.
    EXPECT_TRUE(DriverVersion(1, 65535, 65535, 65535) < DriverVersion(65535, 0, 0, 0));
}

TEST(DriverVersion, StoredFormRoundTrips) {
    const ByteBuffer stored = DriverVersion(8, 158, 0, 0).GetVersionAsByteBuffer();
    // Each part is stored low byte first: 158 is 0x9E, 0x00.
    EXPECT_EQ(stored, ByteBuffer({0x08, 0x00, 0x9E, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // The ninth byte belongs to whatever follows a version; the read must take eight bytes and
    // leave this one.
    const ByteBuffer withTrailer = DriverVersion(0x0102, 0x0304, 0x0506, 0xFFFF)
                                       .GetVersionAsByteBuffer()
                                       .append(ByteBuffer({0xAA}));
    const unsigned char* cursor = withTrailer.data();
    unsigned int remaining = withTrailer.getDword();
    EXPECT_EQ(textOf(DriverVersion::WalkBufferToGetDriverVersion(cursor, remaining)),
              "258.772.1286.65535");
    EXPECT_EQ(remaining, 1u);
    EXPECT_EQ(cursor, withTrailer.data() + 8);
}

TEST(DriverVersion, ShortStoredFormThrowsAndConsumesNothing) {
    const ByteBuffer sevenBytes(7, 0x01);
    const unsigned char* cursor = sevenBytes.data();
    unsigned int remaining = 7;
    try {
        DriverVersion::WalkBufferToGetDriverVersion(cursor, remaining);
        FAIL() << "seven bytes must not read as a version";
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        EXPECT_STREQ(e.getExceptionMessage(),
                     "Cannot convert to the DriverVersion because the size of the source buffer "
                     "is too small (7 bytes)! It needs to be at least 8 bytes.");
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "DriverVersion::WalkBufferToGetDriverVersion");
        EXPECT_NE(std::string(e.getExceptionLocationFullFileName()).find("DriverVersion"),
                  std::string::npos);
    }
    // The caller's cursor and count still describe the same seven bytes after the throw, so
    // nothing was consumed before the size was checked.
    EXPECT_EQ(cursor, sevenBytes.data());
    EXPECT_EQ(remaining, 7u);
}

TEST(DriverVersion, DisplayAndDumpTexts) {
    struct Case {
        DriverVersion version;
        std::string display;
        std::string dump;
    };
    // Each part is shown as its thousands and its remainder, without zero padding: 6002 becomes
    // 6.2, 104 becomes 0.104 and 65535 becomes 65.535. The dump adds the plain parts in decimal
    // and in hexadecimal.
    const std::vector<Case> cases = {
        {{8, 158, 0, 0},
         "0.8.0.158.0.0.0.0",
         "0.8.0.158.0.0.0.0 [8, 158, 0, 0 (0x8, 0x9e, 0x0, 0x0)]"},
        {{6002, 104, 1000, 65535},
         "6.2.0.104.1.0.65.535",
         "6.2.0.104.1.0.65.535 [6002, 104, 1000, 65535 (0x1772, 0x68, 0x3e8, 0xffff)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(textOf(c.version));
        EXPECT_STREQ(c.version.GetVersionDisplayString().utf8Bytes(), c.display.c_str());
        EXPECT_STREQ(c.version.GetDumpDisplayString().utf8Bytes(), c.dump.c_str());
    }
}
