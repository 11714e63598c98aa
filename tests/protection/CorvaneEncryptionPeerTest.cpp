// The salted container against the openssl tool, in both directions, for
// seeded random texts: our encryption with a given salt is byte for byte what
// "openssl enc -aes-256-cbc -md sha256" writes, and what it writes with a
// random salt we read back.
#include "protection/CorvaneEncryption.h"

#include "protection/ProtectionTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace corvane::testing;

class CorvaneEncryptionPeer : public FreshMachineTest {
protected:
    void SetUp() override {
        if (!toolIsPresent("openssl")) {
            GTEST_SKIP() << "openssl is not on this machine";
        }
    }

    // openssl enc over the input with the pass phrase read from a file (so
    // Windows-1252 bytes reach it unchanged); extra carries the salt or -d.
    std::string openssl(const std::string& input, const std::string& passPhrase,
                        const std::string& extra) {
        const auto in = machineFolder() / "in.bin";
        const auto out = machineFolder() / "out.bin";
        const auto pass = machineFolder() / "pass.txt";
        writeFile(in, input);
        writeFile(pass, passPhrase + "\n");
        std::filesystem::remove(out);
        const std::string command = "openssl enc -aes-256-cbc -md sha256 " + extra +
                                    " -pass file:" + pass.string() + " -in " + in.string() +
                                    " -out " + out.string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readFile(out);
    }

    // Seeded texts of printable ASCII and Windows-1252 letters, 0 to 200 bytes.
    static std::vector<std::string> seededTexts() {
        std::mt19937 random(20261228);
        const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"
                                     "9 .,;:!?-_\xE4\xF6\xFC\xDF\xE9";
        std::vector<std::string> texts = {"", "0123456789abcdef"};
        for (int i = 0; i < 24; ++i) {
            std::string text(std::uniform_int_distribution<int>(0, 200)(random), ' ');
            for (char& ch : text) {
                ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() -
                                                                                1)(random)];
            }
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(CorvaneEncryptionPeer, WithAGivenSaltTheContainerHoldsExactlyOpensslsCiphertext) {
    const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const std::string& text : seededTexts()) {
        for (const std::string& passPhrase :
             {std::string("password"), std::string("p\xE4ss w0rd")}) {
            CorvaneEncryption encryption(salt, 8, 1);
            CXString plain = ansiText(text);
            const ByteBuffer container = encryption.EncryptString(ansiText(passPhrase), plain);
            const std::string expected = "Salted__" +
                                         std::string(reinterpret_cast<const char*>(salt), 8) +
                                         openssl(text, passPhrase, "-S 0102030405060708");
            EXPECT_EQ(textOf(container), expected) << "text of " << text.size() << " bytes";
        }
    }
}

TEST_F(CorvaneEncryptionPeer, WhatOpensslWritesWithARandomSaltReadsBack) {
    for (const std::string& text : seededTexts()) {
        const std::string container = openssl(text, "password", "");
        ASSERT_EQ(container.substr(0, 8), "Salted__");
        CorvaneEncryption strings;
        ByteBuffer data = bufferOf(container);
        EXPECT_EQ(textOf(strings.DecryptString(CXString(u"password"), data)), text);

        CorvaneEncryption buffers;
        ByteBuffer plain;
        CXString passPhrase(u"password");
        EXPECT_TRUE(buffers.DecryptByteBuffer(data, plain, passPhrase, true) || text.empty());
        EXPECT_EQ(textOf(plain), text);
    }
}

TEST_F(CorvaneEncryptionPeer, OpensslReadsOurContainers) {
    for (const std::string& text : seededTexts()) {
        CorvaneEncryption encryption;
        CXString plain = ansiText(text);
        const ByteBuffer container = encryption.EncryptString(CXString(u"password"), plain);
        EXPECT_EQ(openssl(textOf(container), "password", "-d"), text);
    }
}

} // namespace
