// DigitalSignature on modules that real tools signed: the sentence of each
// outcome, the dependents form, the flat export's copy, and osslsigncode's
// agreement with the verdicts.
#include "protection/DigitalSignature.h"

#include "platform/crypto/WinTrust.h"
#include "platform/machine/Machine.h"
#include "support/CodeSigning.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using corvane::testing::CodeSigning;
using corvane::testing::FreshMachineTest;
namespace fs = std::filesystem;
namespace machine = win::machine;

// Widens char by char, which is right for ASCII paths only.
std::u16string wide(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

std::u16string asText(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

// The sentence with the path in place of %s.
std::u16string sentence(std::u16string pattern, const fs::path& path) {
    // A pattern without %s comes back unchanged, so the case tables can mix path sentences with
    // plain "Error is" texts.
    const std::size_t at = pattern.find(u"%s");
    if (at != std::u16string::npos) {
        pattern.replace(at, 2, wide(path));
    }
    return pattern;
}

constexpr const char16_t* kVerified =
    u"The file \"%s\" is signed and the signature was verified.\n";
constexpr const char16_t* kNotSigned = u"The file \"%s\" is not signed.\n";
constexpr const char16_t* kUnknownError =
    u"An unknown error occurred trying to verify the signature of the \"%s\" file.\n";
constexpr const char16_t* kDisallowed =
    u"The signature is present for \"%s\", but specifically disallowed.\n";
constexpr const char16_t* kNotTrusted = u"The signature is present for \"%s\", but not trusted.\n";
constexpr const char16_t* kSecuritySettings =
    u"CRYPT_E_SECURITY_SETTINGS - The hash representing the subject or the publisher wasn't "
    u"explicitly trusted by the admin and admin policy has disabled user trust. No signature, "
    u"publisher or timestamp errors. File: \"%s\\n";
constexpr const char16_t* kUntrustedRoot =
    u"The signature is present for \"%s\", but the certificate chain terminated in a root "
    u"certificate which is not trusted by the trust provider.\n";

// A machine that trusts one test root, with a module signed by a signer under
// it, the same module unsigned, and a signer under a root the machine does
// not know.
class DigitalSignatureTest : public FreshMachineTest {
protected:
    // Sets up in order of need: the tools, the root, a signer under it, the root in the machine's
    // store, then the files. A skip here also keeps the test body from running, so the tests can
    // rely on signing_ being set.
    void SetUp() override {
        if (!CodeSigning::toolsPresent()) {
            GTEST_SKIP() << "openssl and osslsigncode are needed";
        }
        signing_ = std::make_unique<CodeSigning>(folder() / "signing");
        root_ = signing_->root("Corvane Test Root");
        signer_ = signing_->signer("Corvane Test Signer", root_);
        ASSERT_EQ(machine::addCertificate(machine::CertificateStore::TrustedRoots, root_.pem()),
                  0u);
        // copy_file creates no directories and refuses an existing target, so folder() must exist
        // by now and hold no unsigned.dll yet.
        fs::copy_file(CORVANE_SIGNABLE_DLL, unsignedDll());
        signing_->sign(signer_, unsignedDll(), signedDll());
    }

    fs::path folder() const { return machineFolder() / "files"; }
    fs::path unsignedDll() const { return folder() / "unsigned.dll"; }
    fs::path signedDll() const { return folder() / "signed.dll"; }

    // A module signed by a signer whose root the machine does not trust; the
    // signature carries that root, so the chain ends in it.
    fs::path foreignDll() {
        // This root is not added to any store, so the file differs from signedDll() in its signer
        // and trust, not in the module that was signed.
        const auto foreignRoot = signing_->root("Foreign Root");
        const auto foreignSigner = signing_->signer("Foreign Signer", foreignRoot);
        const fs::path path = folder() / "foreign.dll";
        signing_->sign(foreignSigner, unsignedDll(), path, "sha256", {foreignRoot});
        return path;
    }
    // The signed module with one byte of its resources changed.
    fs::path tamperedDll() {
        const fs::path path = folder() / "tampered.dll";
        std::string bytes = CodeSigning::contentsOf(signedDll());
        // Changing one letter to its upper case keeps the file's length and layout, so the content
        // no longer matches the signed hash while the signature itself is still found.
        const std::size_t at = bytes.find("a module to sign");
        if (at == std::string::npos) {
            // The string table is UTF-16: find its first letters that way.
            const std::string wideA("a\0 \0m\0", 6);
            const std::size_t wideAt = bytes.find(wideA);
            EXPECT_NE(wideAt, std::string::npos);
            bytes[wideAt] = 'A';
        } else {
            bytes[at] = 'A';
        }
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path textFile() {
        const fs::path path = folder() / "readme.txt";
        std::ofstream(path) << "not a module\n";
        return path;
    }

    static bool verify(const fs::path& path, std::u16string& message) {
        // Starts with old text, so a comparison with the whole sentence also shows that the
        // message is replaced and not appended to.
        CXString text(u"left over");
        const bool verified = DigitalSignature::VerifyDigitalSignature(wide(path).c_str(), text);
        message = asText(text);
        return verified;
    }

    // A pointer because the object needs the machine's folder and is built only after the tool
    // check in SetUp.
    std::unique_ptr<CodeSigning> signing_;
    CodeSigning::Identity root_;
    CodeSigning::Identity signer_;
};

TEST_F(DigitalSignatureTest, EachFileGivesTheSentenceOfItsOutcome) {
    struct Case {
        const char* what;
        // A function and not a path, so that each fixture file is made when its case runs.
        std::function<fs::path()> file;
        bool verified;
        const char16_t* sentence;
    };
    // The text file shares the sentence of the unsigned module, while a path with no file behind
    // it gets the unknown-error one. The tampered file's status has no sentence of its own and
    // shows up as a number without the path.
    const Case cases[] = {
        {"signed and trusted", [&] { return signedDll(); }, true, kVerified},
        {"unsigned module", [&] { return unsignedDll(); }, false, kNotSigned},
        {"text file", [&] { return textFile(); }, false, kNotSigned},
        {"missing file", [&] { return folder() / "missing.dll"; }, false, kUnknownError},
        {"unknown root", [&] { return foreignDll(); }, false, kUntrustedRoot},
        {"tampered", [&] { return tamperedDll(); }, false, u"Error is: 0x80096010.\n"},
    };
    for (const Case& test : cases) {
        const fs::path path = test.file();
        std::u16string message;
        EXPECT_EQ(verify(path, message), test.verified) << test.what;
        EXPECT_EQ(message, sentence(test.sentence, path)) << test.what;
    }
}

TEST_F(DigitalSignatureTest, DisallowedSignerIsSpecificallyDisallowed) {
    // The signer's root is still trusted here, so the outcome shows that an entry in the
    // Disallowed store outweighs a good chain.
    ASSERT_EQ(machine::addCertificate(machine::CertificateStore::Disallowed, signer_.pem()), 0u);
    std::u16string message;
    EXPECT_FALSE(verify(signedDll(), message));
    EXPECT_EQ(message, sentence(kDisallowed, signedDll()));

    ASSERT_EQ(machine::removeCertificate(machine::CertificateStore::Disallowed, signer_.pem()), 0u);
    // With the entry gone the same file verifies again, so the earlier refusal must not be
    // remembered.
    EXPECT_TRUE(verify(signedDll(), message));
}

TEST_F(DigitalSignatureTest, PolicyVerdictsGiveTheirSentences) {
    struct Case {
        win::LONG status;
        const char16_t* sentence;
    };
    // The order matters: the verdict set by the last case is still in force after the loop, and
    // the check of the sentence's ending depends on it being CRYPT_E_SECURITY_SETTINGS.
    const Case cases[] = {
        {win::TRUST_E_SUBJECT_NOT_TRUSTED, kNotTrusted},
        {win::CRYPT_E_SECURITY_SETTINGS, kSecuritySettings},
    };
    for (const Case& test : cases) {
        ASSERT_EQ(machine::setFileTrustVerdict(wide(signedDll()).c_str(), test.status), 0u);
        std::u16string message;
        EXPECT_FALSE(verify(signedDll(), message)) << std::hex << test.status;
        EXPECT_EQ(message, sentence(test.sentence, signedDll())) << std::hex << test.status;
    }
    // The security-settings sentence keeps its old end: the path, a
    // backslash and "n", no closing quote.
    std::u16string message;
    verify(signedDll(), message);
    EXPECT_TRUE(message.ends_with(u"File: \"" + wide(signedDll()) + u"\\n")) << message.size();
}

TEST_F(DigitalSignatureTest, StatusesWithoutASentenceAreShownInHexadecimal) {
    struct Case {
        win::LONG status;
        const char16_t* sentence;
    };
    const Case cases[] = {
        {win::TRUST_E_PROVIDER_UNKNOWN, u"Error is: 0x800b0001.\n"},
        {win::CERT_E_EXPIRED, u"Error is: 0x800b0101.\n"},
        {win::TRUST_E_NOSIGNATURE, kNotSigned}, // the armed error is also the last error
    };
    for (const Case& test : cases) {
        // The file is properly signed, so the refusal can come only from the armed status. The
        // cast keeps the bits: these statuses are negative as a LONG and read 0x800b0001 and the
        // like as a DWORD.
        machine::ScopedFailure failure("WinVerifyTrust", static_cast<win::DWORD>(test.status));
        std::u16string message;
        EXPECT_FALSE(verify(signedDll(), message)) << std::hex << test.status;
        EXPECT_EQ(message, sentence(test.sentence, signedDll())) << std::hex << test.status;
    }
}

TEST_F(DigitalSignatureTest, DependentsStopAtTheFirstFailure) {
    const fs::path secondSigned = folder() / "second.dll";
    fs::copy_file(signedDll(), secondSigned);
    const fs::path foreign = foreignDll();
    // Placed after the failing file as a tripwire: if the check went on, the message would be the
    // unknown-error sentence for missing.dll and not the one for the foreign file.
    const fs::path neverLookedAt = folder() / "missing.dll";

    CXString message;
    const std::vector<CXString> dependents = {CXString(wide(secondSigned).c_str()),
                                              CXString(wide(foreign).c_str()),
                                              CXString(wide(neverLookedAt).c_str())};
    // The DLL itself is verified first and then the dependents in list order. The message
    // describes the last file looked at, so it names the second dependent here.
    EXPECT_FALSE(DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
        wide(signedDll()).c_str(), dependents, message));
    EXPECT_EQ(asText(message), sentence(kUntrustedRoot, foreign));

    // With no dependents the DLL's own sentence remains.
    EXPECT_TRUE(DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
        wide(signedDll()).c_str(), {}, message));
    EXPECT_EQ(asText(message), sentence(kVerified, signedDll()));

    EXPECT_TRUE(DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
        wide(signedDll()).c_str(), {dependents[0]}, message));
    // On full success the message names the last dependent and not the DLL.
    EXPECT_EQ(asText(message), sentence(kVerified, secondSigned));

    // A failing DLL is the last file verified.
    EXPECT_FALSE(DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
        wide(unsignedDll()).c_str(), {dependents[0]}, message));
    // The dependent is validly signed, so had it been looked at, its "was verified" sentence would
    // stand here.
    EXPECT_EQ(asText(message), sentence(kNotSigned, unsignedDll()));
}

TEST_F(DigitalSignatureTest, FlatExportCopiesAsMuchOfTheSentenceAsFits) {
    const std::u16string path = wide(signedDll());
    const std::u16string full = sentence(kVerified, signedDll());

    // The buffer is larger than the size passed on, so the '#' units past the tenth reveal any
    // write beyond the limit.
    std::u16string buffer(16, u'#');
    EXPECT_TRUE(VerifyDigitalSignature(path.c_str(), buffer.data(), 10));
    // A size of 10 counts the terminator: nine units of the sentence and a zero.
    EXPECT_EQ(buffer.substr(0, 10), full.substr(0, 9) + u'\0');
    EXPECT_EQ(buffer.substr(10), std::u16string(6, u'#'));

    buffer.assign(16, u'#');
    // No room or no buffer means that nothing is written, yet the verdict is still returned; the
    // message is optional.
    EXPECT_TRUE(VerifyDigitalSignature(path.c_str(), buffer.data(), 0));
    EXPECT_EQ(buffer, std::u16string(16, u'#'));
    EXPECT_TRUE(VerifyDigitalSignature(path.c_str(), nullptr, 10));

    // This size is one more than a signed 32-bit int can hold. The export then stores just an
    // empty text, which also keeps it inside the 16 units that really exist.
    EXPECT_TRUE(VerifyDigitalSignature(path.c_str(), buffer.data(), 0x80000000u));
    EXPECT_EQ(buffer, u'\0' + std::u16string(15, u'#'));

    std::u16string roomy(full.size() + 4, u'#');
    EXPECT_TRUE(VerifyDigitalSignature(path.c_str(), roomy.data(),
                                       static_cast<unsigned int>(roomy.size())));
    // With room to spare the whole sentence arrives with its terminator; the units after that are
    // not compared.
    EXPECT_EQ(roomy.substr(0, full.size() + 1), full + u'\0');

    // No path is a refused call, not a crash.
    std::u16string refused(32, u'#');
    // The error text takes 22 units and a zero, so it fits into the 32 uncut.
    EXPECT_FALSE(VerifyDigitalSignature(nullptr, refused.data(), 32));
    EXPECT_EQ(refused.substr(0, refused.find(u'\0')), u"Error is: 0x80070057.\n");

    // Sized by the "was verified" sentence but filled with the "not signed" one. The latter has 27
    // units less wording and a path two letters longer, so it is 25 shorter and fits whole; the
    // min in the comparison covers both outcomes.
    std::u16string exact(full.size(), u'#');
    EXPECT_FALSE(VerifyDigitalSignature(wide(unsignedDll()).c_str(), exact.data(),
                                        static_cast<unsigned int>(exact.size())));
    const std::u16string notSigned = sentence(kNotSigned, unsignedDll());
    EXPECT_EQ(exact.substr(0, exact.find(u'\0')),
              notSigned.substr(0, std::min(notSigned.size(), exact.size() - 1)));
}

TEST_F(DigitalSignatureTest, PeerToolAgreesOnEveryFixture) {
    const fs::path files[] = {signedDll(), tamperedDll(), unsignedDll(), foreignDll()};
    for (const fs::path& file : files) {
        std::u16string message;
        // Compares the verdicts alone, not the sentences. The peer gets root_ as its root, the
        // same one SetUp made trusted, so both sides should refuse the foreign signer.
        EXPECT_EQ(verify(file, message), CodeSigning::peerVerifies(file, root_)) << file;
    }
}

} // namespace
