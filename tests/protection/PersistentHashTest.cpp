// Persistent hashes: the compatible GUID text of the lower-case UTF-8 digest,
// checked against Python's uuid.UUID(bytes_le=...).
#include "protection/PersistentHash.h"

#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/machine/FaultInjection.h"

#include "protection/ProtectionTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace corvane::testing;

std::u16string hashOf(const std::u16string& text) {
    return PersistentHash::ComputeCSharpCompatiblePersistentHashStringForString(text);
}

// Cuts each unit to a char, which is lossless for the digits, letters and hyphens of a GUID text.
std::string narrow(const std::u16string& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

TEST(PersistentHash, IsTheDigestsFirstSixteenBytesAsACompatibleGuid) {
    // The digest starts ba7816bf 8f01 cfea 4141 40de5dae2223. The first three fields are
    // little-endian, so their bytes are reversed to BF1678BA, 018F and EACF; the last eight bytes
    // keep their order.
    EXPECT_EQ(hashOf(u"abc"), u"BF1678BA-018F-EACF-4141-40DE5DAE2223");
    EXPECT_EQ(hashOf(u"ABC"), hashOf(u"abc"));
    EXPECT_EQ(hashOf(u"Printer"), hashOf(u"PRINTER"));
    for (const std::u16string& text : {std::u16string(), std::u16string(u"Kelvo Printer 9000")}) {
        const std::u16string hash = hashOf(text);
        // 32 hexadecimal digits and 4 hyphens; the check also guards the indexing below.
        ASSERT_EQ(hash.size(), 36u);
        for (const std::size_t hyphen : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(hash[hyphen], u'-');
        }
        EXPECT_EQ(hash.find_first_not_of(u"0123456789ABCDEF-"), std::u16string::npos);
    }
    // The empty text hashes the empty byte string (e3b0c442 98fc1c14 ...).
    EXPECT_EQ(hashOf(u""), u"42C4B0E3-FC98-141C-9AFB-F4C8996FB924");
}

TEST(PersistentHash, IsEmptyWhenThePlatformHashFails) {
    // A failed hash must give an empty text, not an identifier that looks valid.
    win::machine::ScopedFailure failure("CryptHashData", win::NTE_FAIL);
    EXPECT_TRUE(hashOf(u"abc").empty());
}

// A fixture of its own, since a GoogleTest suite cannot mix TEST and TEST_F.
class PersistentHashPeer : public FreshMachineTest {};

TEST_F(PersistentHashPeer, AgreesWithPythonsUuidFromLittleEndianBytes) {
    if (!toolIsPresent("python3")) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    // Upper-case letters are included because both sides must lower them alike. Take care when
    // adding letters: Python lowers a Σ at the end of a word to ς, which depends on its
    // neighbours. A newline would split one text into two.
    const std::u16string alphabet =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123 äöüÄÖÜßπΩЖж";
    std::mt19937 random(11);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 12; ++i) {
        std::u16string text(std::uniform_int_distribution<int>(0, 40)(random), u' ');
        for (char16_t& ch : text) {
            ch = alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                     alphabet.size() - 1)(random)];
        }
        texts.push_back(text);
    }
    // One text a line, in UTF-8; Python answers one identifier a line.
    std::string lines;
    // An empty text becomes an empty line and is still answered.
    for (const std::u16string& text : texts) {
        lines += textOf(ByteBuffer::createByteBufferWithUtf8EncodedStringData(
                     CXString(text.c_str(), static_cast<int>(text.size())))) +
                 "\n";
    }
    const auto path = machineFolder() / "texts.txt";
    writeFile(path, lines);
    // Splitting at '\n' leaves an empty piece after the last newline, and [:-1] drops it without
    // losing empty texts. bytes_le reverses the first three fields, and upper() is needed because
    // Python prints lower-case digits.
    const std::string script =
        "import hashlib, sys, uuid\n"
        "for line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    digest = hashlib.sha256(line.lower().encode('utf-8')).digest()\n"
        "    print(str(uuid.UUID(bytes_le=digest[:16])).upper())\n";
    writeFile(machineFolder() / "peer.py", script);
    const std::string answer =
        outputOf("python3 " + (machineFolder() / "peer.py").string() + " " + path.string());
    // Each answer is 36 characters and a newline, so 12 texts give 444. Stopping here if Python
    // failed keeps substr from running past the end.
    ASSERT_EQ(answer.size(), texts.size() * 37);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Line i starts at i * 37, and taking 36 characters leaves its newline out.
        EXPECT_EQ(narrow(hashOf(texts[i])), answer.substr(i * 37, 36)) << "text " << i;
    }
}

} // namespace
