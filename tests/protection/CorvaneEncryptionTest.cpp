// Pass-phrase encryption in the salted container: sizes, salts, pieces, the
// self-test, damaged input, text the code page cannot carry, copies and
// platform failures.
#include "protection/CorvaneEncryption.h"

#include "platform/crypto/Crypt.h"
#include "platform/kernel/HandleTable.h"
#include "platform/machine/FaultInjection.h"

#include "protection/ProtectionTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using corvane::testing::bufferOf;
using corvane::testing::textOf;

// Encrypts and decrypts short texts and compares container bytes, sizes, recorded errors and
// recovered texts. Most tests pass this fixed salt, which makes the output repeatable and lets
// containers be compared byte for byte. An object serves one complete operation, so the helpers
// and the tests build a new one for each; only a sequence of pieces shares an object until its
// final call. Platform failures are armed by function name just before the call that should meet
// them.
constexpr std::array<unsigned char, 8> kSalt = {1, 2, 3, 4, 5, 6, 7, 8};

class CorvaneEncryptionTest : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override { openBefore_ = win::HandleTable::process().openCount(); }
    // Runs after the test's local objects are destroyed, so their handles should be closed by
    // then. Faults are disarmed first so that none reaches the next test.
    void TearDown() override {
        win::machine::disarmAllFaults();
        EXPECT_EQ(win::HandleTable::process().openCount(), openBefore_) << "a handle leaked";
    }

    // The arguments are the salt, its length and the iteration count, where 1 is the only count
    // the tests see succeed.
    static ByteBuffer encrypt(const std::u16string& passPhrase, const std::string& text) {
        CorvaneEncryption encryption(kSalt.data(), 8, 1);
        CXString plain = corvane::testing::ansiText(text);
        return encryption.EncryptString(CXString(passPhrase.c_str()), plain);
    }
    // Takes the data by value because DecryptString wants a modifiable buffer, and the callers go
    // on using theirs. No salt is given, since the container's header carries it.
    static ByteBuffer decrypt(const std::u16string& passPhrase, ByteBuffer data) {
        CorvaneEncryption encryption;
        return encryption.DecryptString(CXString(passPhrase.c_str()), data);
    }

private:
    std::size_t openBefore_ = 0;
};

TEST_F(CorvaneEncryptionTest, TheContainerIsTheHeaderTheSaltAndWholeBlocks) {
    const ByteBuffer sixteen = encrypt(u"password", "0123456789abcdef");
    // 8 bytes of header text, 8 of salt and 32 of ciphertext: padding is always added, so a text
    // that fills its block needs another one.
    ASSERT_EQ(sixteen.size(), 48u) << "16 bytes take a second block of padding";
    EXPECT_EQ(textOf(ByteBuffer(sixteen.begin(), sixteen.begin() + 8)), "Salted__");
    EXPECT_EQ(ByteBuffer(sixteen.begin() + 8, sixteen.begin() + 16),
              ByteBuffer(kSalt.begin(), kSalt.end()));
    EXPECT_EQ(textOf(decrypt(u"password", sixteen)), "0123456789abcdef");

    const ByteBuffer empty = encrypt(u"password", "");
    // Even no text at all gives one block of padding, 16 + 16 bytes.
    EXPECT_EQ(empty.size(), 32u);
    CorvaneEncryption reader;
    ByteBuffer copy = empty;
    EXPECT_TRUE(reader.DecryptString(CXString(u"password"), copy).empty());
    // An empty result alone cannot tell an empty text from a failure; the recorded error does.
    EXPECT_EQ(reader.GetError(false), 0u) << "an empty plaintext is no failure";
}

TEST_F(CorvaneEncryptionTest, AnEmptyPassPhraseOrASecondOperationGivesNothing) {
    EXPECT_TRUE(encrypt(u"", "text").empty());

    CorvaneEncryption encryption;
    CXString text(u"text");
    EXPECT_EQ(encryption.EncryptString(CXString(u"pw"), text).size(), 32u);
    EXPECT_TRUE(encryption.EncryptString(CXString(u"pw"), text).empty())
        << "the first operation released the provider";
}

TEST_F(CorvaneEncryptionTest, DataWithoutTheHeaderIsDecryptedWithTheObjectsSalt) {
    const ByteBuffer container = encrypt(u"password", "headerless");
    // Cuts off the header text and the salt, 16 bytes. The object below must then be given the
    // same salt, or it would derive another key.
    ByteBuffer body(container.begin() + 16, container.end());
    CorvaneEncryption encryption(kSalt.data(), 8, 1);
    EXPECT_EQ(textOf(encryption.DecryptString(CXString(u"password"), body)), "headerless");

    ByteBuffer nothing;
    CorvaneEncryption another(kSalt.data(), 8, 1);
    EXPECT_TRUE(another.DecryptString(CXString(u"password"), nothing).empty());
}

TEST_F(CorvaneEncryptionTest, PiecesGiveTheHeaderNothingAndThenAllTheCiphertext) {
    CorvaneEncryption encryption(kSalt.data(), 8, 1);
    CXString passPhrase(u"password");
    ByteBuffer first = bufferOf("first piece, ");
    ByteBuffer second = bufferOf("second piece, ");
    ByteBuffer third = bufferOf("and the last");
    ByteBuffer out1, out2, out3;
    // The final flag is false, so the object stays usable for the next piece. The first call
    // returns only the header and the salt, and the plaintext is held back until the last one.
    ASSERT_TRUE(encryption.EncryptByteBuffer(first, out1, passPhrase, false));
    ASSERT_TRUE(encryption.EncryptByteBuffer(second, out2, passPhrase, false));
    ASSERT_TRUE(encryption.EncryptByteBuffer(third, out3, passPhrase, true));
    EXPECT_EQ(out1.size(), 16u);
    EXPECT_TRUE(out2.empty());
    ByteBuffer joined = out1;
    joined.append(out3);
    // The pieces add up to 39 bytes, so the last call returns 48 and the joined container has 64,
    // the same bytes as from a single call.
    EXPECT_EQ(joined, encrypt(u"password", "first piece, second piece, and the last"));

    // Decrypting in one piece, or a header piece and then the body.
    EXPECT_EQ(textOf(decrypt(u"password", joined)), "first piece, second piece, and the last");
    CorvaneEncryption reader;
    ByteBuffer plain;
    ASSERT_TRUE(reader.DecryptByteBuffer(joined.data(), static_cast<int>(joined.size()), plain,
                                         passPhrase, true));
    EXPECT_EQ(textOf(plain), "first piece, second piece, and the last");
}

TEST_F(CorvaneEncryptionTest, SaltsAreCutToEightBytesAndRenewedAfterAnOperation) {
    const unsigned char twelve[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xAA, 0xBB};
    CorvaneEncryption longSalt(twelve, 12, 1);
    ByteBuffer salt;
    longSalt.GetSaltValueUsedForEncryption(salt);
    // Of the twelve bytes only the first eight are kept.
    EXPECT_EQ(salt, ByteBuffer(twelve, 8));

    CorvaneEncryption noSalt(nullptr, 8, 1);
    // A null salt pointer is accepted although the length says 8.
    noSalt.GetSaltValueUsedForEncryption(salt);
    EXPECT_EQ(salt, ByteBuffer(8, 0));
    CXString text(u"zero salt");
    const ByteBuffer container = noSalt.EncryptString(CXString(u"pw"), text);
    ASSERT_EQ(container.size(), 32u);
    EXPECT_EQ(ByteBuffer(container.begin() + 8, container.begin() + 16), ByteBuffer(8, 0));

    CorvaneEncryption renewing;
    const ByteBuffer randomContainer = renewing.EncryptString(CXString(u"pw"), text);
    ASSERT_EQ(randomContainer.size(), 32u);
    ByteBuffer recorded;
    // After an operation the two getters differ: this one returns the salt that went into the
    // container, while the other one shows the object's current salt, already reset.
    EXPECT_TRUE(renewing.GetSalt(recorded));
    EXPECT_EQ(recorded, ByteBuffer(randomContainer.begin() + 8, randomContainer.begin() + 16));
    renewing.GetSaltValueUsedForEncryption(salt);
    EXPECT_EQ(salt, ByteBuffer(8, 0)) << "renewal zeroes the salt";
}

TEST_F(CorvaneEncryptionTest, SelfTestPassesAndFailsWithoutAProvider) {
    CorvaneEncryption encryption;
    EXPECT_TRUE(encryption.SelfTest());
    CorvaneEncryption fixedSalt(kSalt.data(), 8, 1);
    EXPECT_TRUE(fixedSalt.SelfTest()) << "the object's own salt does not matter";

    CorvaneEncryption unprovided;
    // Armed after the object is constructed, so the failures meet the calls made by the self-test.
    // Three are armed so that a repeated attempt fails as well.
    win::machine::failNextCalls("CryptAcquireContextW", win::NTE_FAIL, 3);
    EXPECT_FALSE(unprovided.SelfTest()) << "nothing could be tested";
    // Clears any of the three failures that were not used up, which could otherwise hit the next
    // object.
    win::machine::disarmAllFaults();

    CorvaneEncryption broken;
    // The self-test decrypts too, so a fault in that half alone is enough to fail it.
    win::machine::failNextCalls("CryptDecrypt", win::NTE_FAIL);
    EXPECT_FALSE(broken.SelfTest());
}

TEST_F(CorvaneEncryptionTest, DamagedContainersAndWrongPassPhrasesGiveNothing) {
    const ByteBuffer container = encrypt(u"password", "a text long enough for three blocks....");
    // 39 bytes of text are padded to 48, plus 16 for header and salt.
    ASSERT_EQ(container.size(), 64u);
    ByteBuffer flipped = container;
    flipped.back() ^= 0x5A;
    struct Case {
        const char* what;
        ByteBuffer data;
        std::u16string passPhrase;
    };
    // The ragged length leaves 47 bytes of ciphertext, which is no whole number of 16-byte blocks.
    // The header alone has no block to decrypt, and 15 bytes do not even hold the full salt.
    const Case cases[] = {
        {"a wrong pass phrase", container, u"Password"},
        {"a flipped last byte", flipped, u"password"},
        {"a ragged length", ByteBuffer(container.begin(), container.end() - 1), u"password"},
        {"the header alone", ByteBuffer(container.begin(), container.begin() + 16), u"password"},
        {"a short header", ByteBuffer(container.begin(), container.begin() + 15), u"password"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(decrypt(c.passPhrase, c.data).empty()) << c.what;
        CorvaneEncryption reader;
        // The output starts with old content to show that a failure clears it, so a caller who
        // overlooks the result does not read stale data.
        ByteBuffer out = bufferOf("stale");
        ByteBuffer data = c.data;
        CXString passPhrase(c.passPhrase.c_str());
        EXPECT_FALSE(reader.DecryptByteBuffer(data, out, passPhrase, true)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    CorvaneEncryption reader;
    ByteBuffer out;
    CXString passPhrase(u"password");
    // A null pointer is refused even when the length claims 16 bytes.
    EXPECT_FALSE(reader.DecryptByteBuffer(nullptr, 16, out, passPhrase, true));
}

TEST_F(CorvaneEncryptionTest, TextTheCodePageCannotCarryFailsInsteadOfBecomingQuestionMarks) {
    // Windows-1252 text is taken byte for byte: "é" is the one byte 0xE9.
    const ByteBuffer accented = encrypt(u"pässword", "caf\xE9");
    ASSERT_EQ(accented.size(), 32u);
    EXPECT_EQ(textOf(decrypt(u"pässword", accented)), "caf\xE9");

    CorvaneEncryption encryption(kSalt.data(), 8, 1);
    // This character has no byte in Windows-1252. Were it replaced by "?", the pass phrases with
    // it and with a typed question mark would give the same key.
    CXString han(u"\u4E2D");
    EXPECT_TRUE(encryption.EncryptString(CXString(u"pw"), han).empty());
    EXPECT_NE(encryption.GetError(true), 0u);
    // A pass phrase is held to the same rule as the text, for encrypting and for decrypting.
    EXPECT_TRUE(encrypt(u"pass\u4E2D", "text").empty());
    EXPECT_TRUE(decrypt(u"pass\u4E2D", accented).empty());
    EXPECT_TRUE(encrypt(u"pass?", "text").size() == 32u) << "a real question mark is fine";
}

TEST_F(CorvaneEncryptionTest, ACopyHasItsOwnProvider) {
    CorvaneEncryption original(kSalt.data(), 8, 1);
    {
        // The copy is used up and destroyed before the original does any work, so a shared
        // provider would already be released when the original needs it below.
        CorvaneEncryption copy(original);
        CXString text(u"copied");
        EXPECT_EQ(copy.EncryptString(CXString(u"pw"), text).size(), 32u);
    }
    CorvaneEncryption assigned;
    assigned = original;
    CXString text(u"copied");
    const ByteBuffer fromAssigned = assigned.EncryptString(CXString(u"pw"), text);
    const ByteBuffer fromOriginal = original.EncryptString(CXString(u"pw"), text);
    EXPECT_EQ(fromAssigned.size(), 32u);
    // Equal output also shows that the assignment carried over the salt and the iteration count.
    EXPECT_EQ(fromAssigned, fromOriginal) << "the original still has its provider";
}

TEST_F(CorvaneEncryptionTest, DerivationFailuresAreRecordedAndCountsAboveOneRefused) {
    CorvaneEncryption twoRounds(kSalt.data(), 8, 2);
    CXString text(u"text");
    EXPECT_TRUE(twoRounds.EncryptString(CXString(u"pw"), text).empty());
    // GetError(true) returns the error and resets it, so the next query gives 0; with false the
    // error stays recorded.
    EXPECT_EQ(twoRounds.GetError(true), win::NTE_BAD_HASH_STATE);
    EXPECT_EQ(twoRounds.GetError(false), 0u);

    CorvaneEncryption failing(kSalt.data(), 8, 1);
    // Only one call fails. The code recorded below is the platform's own, passed on unchanged.
    win::machine::failNextCalls("CryptHashData", win::NTE_NO_MEMORY);
    EXPECT_TRUE(failing.EncryptString(CXString(u"pw"), text).empty());
    EXPECT_EQ(failing.GetError(false), win::NTE_NO_MEMORY);

    CorvaneEncryption importFails(kSalt.data(), 8, 1);
    // Fails at a later step, when the key is imported. The handle count in TearDown also covers
    // this way out.
    win::machine::failNextCalls("CryptImportKey", win::NTE_NO_MEMORY);
    EXPECT_TRUE(importFails.EncryptString(CXString(u"pw"), text).empty());
}

} // namespace
