// The Simple1 and secure-print scrambles and the lower-case UTF-8 digests. The
// scramble keys are build settings, so the tests recover them from the
// scrambles themselves and check what they are.
#include "protection/DataEncrypter.h"

#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/machine/FaultInjection.h"

#include "protection/ProtectionTestSupport.h"
#include "support/FreshMachine.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace corvane::testing;
using Mode = DataEncrypter::DataEncrypterDebugMode;
constexpr Mode kOff = DataEncrypter::DataEncrypterDebugModeOff;

// Passes the size explicitly, so the CXString is built from a count and not by looking for a
// terminator.
ByteBuffer simple1(const std::u16string& text) {
    return DataEncrypter::EncryptStringWithKelvoSimple1(
        CXString(text.c_str(), static_cast<int>(text.size())), kOff);
}

// Each byte becomes one 16-bit unit of the same value with no UTF-8 decoding, so a scrambled 0xC3
// turns into 0x00C3.
std::u16string unitsOf(const ByteBuffer& bytes) {
    return std::u16string(bytes.begin(), bytes.end());
}

// The key, from the scramble of a text of 'a's.
std::string recoveredSimple1Key() {
    // Thirty one-byte letters are the longest text the scramble accepts, so one call exposes the
    // whole key.
    const ByteBuffer scrambled = simple1(std::u16string(30, u'a'));
    std::string key;
    for (const unsigned char byte : scrambled) {
        // XOR with the known letter cancels it: a key letter 'c' (0x63) scrambles 'a' (0x61) to
        // 0x02, and 0x02 ^ 0x61 is 0x63 again.
        key += static_cast<char>(byte ^ 'a');
    }
    return key;
}

// An empty text passes as well, so the callers check the size of the key too.
bool isLowerCaseLetters(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

TEST(DataEncrypterSimple1, ScramblesUpToThirtyBytesWithItsKey) {
    const std::string key = recoveredSimple1Key();
    ASSERT_EQ(key.size(), 30u);
    EXPECT_TRUE(isLowerCaseLetters(key));
    // The key was derived from 'a's alone; feeding it back as the text shows that the same letters
    // apply to other input, since k ^ k is 0 at each position.
    EXPECT_EQ(simple1(std::u16string(key.begin(), key.end())), ByteBuffer(30, 0))
        << "the key's own letters give zeros";
    // One byte too many gives an empty buffer, not a scramble of the first thirty.
    EXPECT_TRUE(simple1(std::u16string(31, u'a')).empty());
    EXPECT_TRUE(simple1(u"").empty());
    EXPECT_EQ(simple1(u"abc\0def").size(), 3u) << "the text ends at its first zero";

    // Its own inverse: upper-case letters scramble to bytes 0x20 to 0x3B.
    const std::u16string text = u"SECRETPASSCODE";
    const ByteBuffer scrambled = simple1(text);
    // An upper-case letter and a lower-case key letter differ in bit 0x20, so no scrambled byte is
    // zero and the zero-terminated CXString keeps all 14. Scrambling ran with the debug mode off
    // and this runs with it on, so the mode must not change the result.
    EXPECT_EQ(unitsOf(DataEncrypter::DecryptStringWithKelvoSimple1(
                  CXString(unitsOf(scrambled).c_str()), DataEncrypter::DataEncrypterDebugModeOn)),
              text);
}

TEST(DataEncrypterSimple1, CountsLettersByTheirUtf8Length) {
    // The letter é takes two bytes in UTF-8 (C3 A9): 15 of them fill the 30 bytes exactly, 16
    // would need 32 and are refused.
    EXPECT_EQ(simple1(std::u16string(15, u'é')).size(), 30u);
    EXPECT_TRUE(simple1(std::u16string(16, u'é')).empty());
    const ByteBuffer scrambled = simple1(u"é");
    const std::string key = recoveredSimple1Key();
    // The key advances per UTF-8 byte, not per character, so one é uses up two key letters. XOR
    // yields an int, and the casts avoid a narrowing error in the braces.
    EXPECT_EQ(scrambled, ByteBuffer({static_cast<unsigned char>(0xC3 ^ key[0]),
                                     static_cast<unsigned char>(0xA9 ^ key[1])}));
}

TEST(DataEncrypterSecurePrint, IsTheBase64OfTwentyScrambledBytesAtMost) {
    const auto securePrint = [](const std::u16string& text) {
        const CXString result =
            DataEncrypter::EncryptStringWithHazelControllerSecurePrintRequirements(
                CXString(text.c_str()));
        return std::u16string(static_cast<const char16_t*>(result), result.GetLength());
    };
    const std::u16string twenty = securePrint(std::u16string(20, u'a'));
    // Twenty bytes are six groups of three and two left over, which gives 7 * 4 = 28 characters
    // with a single '='. Nineteen bytes would also give 28 but end in "==", and 21 would have no
    // padding, so the next two checks settle the count.
    ASSERT_EQ(twenty.size(), 28u);
    EXPECT_EQ(twenty.back(), u'=');
    EXPECT_NE(twenty[26], u'=');
    EXPECT_TRUE(securePrint(std::u16string(21, u'a')).empty());
    EXPECT_TRUE(securePrint(u"").empty());

    // The key behind two different texts is the same 20 lower-case letters.
    const auto keyBehind = [&](const std::string& text) {
        const std::u16string encoded = securePrint(std::u16string(text.begin(), text.end()));
        ByteBuffer bytes = CXString(encoded.c_str()).Base64DecodeAsBinaryData();
        std::string key;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            key += static_cast<char>(bytes[i] ^ text[i]);
        }
        return key;
    };
    const std::string key = keyBehind("aaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(key.size(), 20u);
    EXPECT_TRUE(isLowerCaseLetters(key));
    EXPECT_EQ(keyBehind("0123456789ABCDEFGHIJ"), key);
    // A short text takes the key from its first letter on, so four bytes reveal the first four
    // letters.
    EXPECT_EQ(keyBehind("1234"), key.substr(0, 4));
}

const ByteBuffer kSha256OfAbc = bufferOf(
    hexBytes("ba 78 16 bf 8f 01 cf ea 41 41 40 de 5d ae 22 23 b0 03 61 a3 96 17 7a 9c b4 10 ff 61 "
             "f2 00 15 ad"));

TEST(DataEncrypterDigest, IsTheSha256OfTheLowerCaseUtf8UpToTheFirstZero) {
    EXPECT_EQ(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(u"ABC"),
              kSha256OfAbc);
    EXPECT_EQ(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForSecurePrint(u"abc"),
              kSha256OfAbc);
    // The count of 7 keeps the zero and "XYZ" inside the string, so it is the digest function that
    // has to stop at the zero.
    EXPECT_EQ(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(
                  std::u16string(u"aBc\0XYZ", 7)),
              kSha256OfAbc);
    // Lower-casing has to reach beyond ASCII, or the two texts would hash different bytes.
    EXPECT_EQ(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(u"ÄÖÜ"),
              DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(u"äöü"));
}

TEST(DataEncrypterDigest, AnswersNothingWhenThePlatformFails) {
    for (const char* function : {"CryptAcquireContextW", "CryptCreateHash", "CryptHashData",
                                 "CryptGetHashParam", "LCMapStringEx"}) {
        // Declared inside the loop, so each failure ends before the next function's is armed.
        // Whichever step fails, the answer must be an empty buffer and not a partial digest.
        win::machine::ScopedFailure failure(function, win::NTE_FAIL);
        EXPECT_TRUE(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(u"abc")
                        .empty())
            << function;
    }
}

// GoogleTest wants one fixture class per suite, so the test that needs a machine folder cannot
// share the suite of the plain TESTs above.
class DataEncrypterDigestPeer : public FreshMachineTest {};

TEST_F(DataEncrypterDigestPeer, AgreesWithSha256sumOnSeededTexts) {
    if (!toolIsPresent("sha256sum")) {
        GTEST_SKIP() << "sha256sum is not on this machine";
    }
    // Lower-case texts, so their UTF-8 is what the digest hashes.
    const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyz0123456789 äöüßéçøπжあ中";
    // The fixed seed repeats the same texts on each run, so a failure reported as "text 3" can be
    // reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) {
        std::u16string text(std::uniform_int_distribution<int>(0, 60)(random), u' ');
        for (char16_t& ch : text) {
            ch = alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                     alphabet.size() - 1)(random)];
        }
        const auto path = machineFolder() / "text.txt";
        writeFile(path, textOf(ByteBuffer::createByteBufferWithUtf8EncodedStringData(
                            CXString(text.c_str(), static_cast<int>(text.size())))));
        // The line holds 64 hexadecimal digits, then the file name; the digits alone are decoded,
        // into 32 bytes. The size check stops the test if the tool printed nothing.
        const std::string line = outputOf("sha256sum " + path.string());
        ASSERT_GE(line.size(), 64u);
        EXPECT_EQ(DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(text),
                  ByteBuffer::createFromHexBinaryString(CXString(line.substr(0, 64).c_str())))
            << "text " << i;
    }
}

} // namespace
