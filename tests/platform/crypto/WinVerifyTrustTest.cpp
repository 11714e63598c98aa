// The trust verifier judged on modules signed by real tools: what the chain,
// the trust store, the machine's clock and damage to the file do to the
// status, the calls it refuses, the per-file verdicts, and that the file is
// read with the caller's rights.
#include "platform/WinError.h"
#include "platform/crypto/WinTrust.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemTime.h"
#include "platform/machine/Machine.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "support/CodeSigning.h"
#include "support/FileTestSupport.h"
#include "support/ForkedAnswer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace machine = win::machine;
using corvane::testing::CodeSigning;
using corvane::testing::readLinuxFile;
using corvane::testing::writeLinuxFile;

// The access test runs a thread under this uid and expects it to match neither of the two account
// groups its descriptor lets in.
constexpr std::uint32_t kStandardUserUid = 4242;

// Pairs the returned status with the thread's last error, so that one comparison in a test checks
// both and a call that gets only one of them right still fails.
struct Verdict {
    win::LONG status;
    win::DWORD lastError;
    bool operator==(const Verdict&) const = default;
};

// Lets a failed expectation print both codes in hex, in the form the error constants are usually
// written.
std::ostream& operator<<(std::ostream& out, const Verdict& verdict) {
    return out << std::hex << "status 0x" << static_cast<std::uint32_t>(verdict.status)
               << ", last error 0x" << verdict.lastError;
}

// The result for a file that yields no usable signature: the status is the same for each cause,
// and only the last error tells why. A missing file, for example, gives TRUST_E_NOSIGNATURE with
// ERROR_FILE_NOT_FOUND behind it.
Verdict nosignature(win::LONG why) {
    return {win::TRUST_E_NOSIGNATURE, static_cast<win::DWORD>(why)};
}
// The result where the status itself is the reason, so the last error must repeat the same bits.
Verdict status(win::LONG status) {
    return {status, static_cast<win::DWORD>(status)};
}

// WinVerifyTrust as the library calls it.
struct TrustCall {
    // The file record points at this string's characters, so the path must not be changed once the
    // constructor has run.
    std::u16string path;
    win::WINTRUST_FILE_INFO file{};
    win::WINTRUST_DATA data{};
    win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;

    // Fills in a request that the verifier accepts as it stands. The refusal test spoils one field
    // at a time from this state, so a default changed here shifts the meaning of those cases too.
    explicit TrustCall(std::u16string name) : path(std::move(name)) {
        file.cbStruct = sizeof file;
        file.pcwszFilePath = path.c_str();
        data.cbStruct = sizeof data;
        data.dwUIChoice = win::WTD_UI_NONE;
        data.fdwRevocationChecks = win::WTD_REVOKE_NONE;
        data.dwUnionChoice = win::WTD_CHOICE_FILE;
        data.pFile = &file;
        data.dwStateAction = win::WTD_STATEACTION_IGNORE;
        data.dwProvFlags = win::WTD_CACHE_ONLY_URL_RETRIEVAL;
    }
    // The records point into the object itself.
    TrustCall(const TrustCall&) = delete;
    TrustCall& operator=(const TrustCall&) = delete;

    Verdict run(void* with = nullptr) {
        // A marker that none of the expected verdicts contains. Success is expected as last error
        // 0, so the verifier has to clear the value itself; leaving it untouched would show up as
        // 0xDEAD.
        win::SetLastError(0xDEAD);
        const win::LONG result = win::WinVerifyTrust(nullptr, &action, with ? with : &data);
        // Members of a braced list are evaluated in order and the result is already stored, so the
        // last error is read straight after the call, before other code can overwrite it.
        return {result, win::GetLastError()};
    }
};

// The temporary request lives until the end of the full expression, so the pointers it holds into
// itself stay valid during the call.
Verdict verify(const std::u16string& path) {
    return TrustCall(path).run();
}

// Where a PE file keeps its certificate table (a small oracle of the format).
struct TablePlace {
    // File position of the directory entry itself; the next two members are the values read from
    // it. For the certificate table, unlike other directories, the address is a plain file offset
    // and not a virtual address.
    std::size_t entry = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Copies the bytes because the position need not be aligned. There is no range check: the caller
// must make sure that four bytes exist at that position.
std::uint32_t dwordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Works only on an intact PE file, since it follows the header fields without checking them. The
// damage test therefore calls it on the signed module before any change is made.
TablePlace tableOf(const std::string& bytes) {
    // The dword at 0x3C holds the position of the PE signature. The 4 signature bytes and the
    // 20-byte file header follow, and then the optional header starts.
    const std::size_t optional = dwordAt(bytes, 0x3C) + 24;
    // The magic number is only 16 bits wide, so the upper half of the dword is masked off; 0x20B
    // marks the 64-bit layout.
    const bool plus = (dwordAt(bytes, optional) & 0xFFFF) == 0x20B;
    TablePlace place;
    // The directories start 112 bytes into a 64-bit optional header and 96 into a 32-bit one. Each
    // entry takes 8 bytes and the certificate table is entry 4. With the PE signature at 0x80, a
    // 64-bit file has its optional header at 152 and this entry at 152 + 112 + 32 = 296.
    place.entry = optional + (plus ? 112 : 96) + 4 * 8;
    place.offset = dwordAt(bytes, place.entry);
    place.size = dwordAt(bytes, place.entry + 4);
    return place;
}

// Overwrites four bytes in place, so the length of the file and the position of everything after
// them stay the same. The range must already exist.
void putDword(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// A machine that trusts one root; modules in C:\Modules signed under it.
class WinVerifyTrustTest : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // The skip leaves SetUp at once, and the framework then does not run the test body, so no
        // test sees the null signing_ pointer.
        if (!CodeSigning::toolsPresent()) {
            GTEST_SKIP() << "openssl and osslsigncode are needed";
        }
        signing_ = std::make_unique<CodeSigning>(machineFolder() / "signing");
        root_ = signing_->root("Test Root");
        signer_ = signing_->signer("Test Signer", root_);
        // From here on the machine trusts this root. Tests that need a broken trust have to remove
        // it, disallow it or sign under another root.
        ASSERT_EQ(machine::addCertificate(machine::CertificateStore::TrustedRoots, root_.pem()),
                  0u);
        fs::create_directories(modules());
        // Kept beside the signed module: signedBy signs from it again for each new file, and the
        // thread test uses it as the file without a signature.
        fs::copy_file(CORVANE_SIGNABLE_DLL, modules() / "unsigned.dll");
        signing_->sign(signer_, modules() / "unsigned.dll", modules() / "signed.dll");
    }

    fs::path modules() const { return driveC() / "Modules"; }
    // Widens the text byte by byte, which is right for ASCII names only.
    static std::u16string windowsName(const char* name) {
        const std::string text = std::string("C:\\Modules\\") + name;
        return std::u16string(text.begin(), text.end());
    }
    // A copy of the signed module, changed by change, as C:\Modules\<name>.
    std::u16string changedCopy(const char* name, const std::function<void(std::string&)>& change) {
        // Reads the signed module afresh on each call, so the changes of one case never add up
        // with those of another.
        std::string bytes = readLinuxFile(modules() / "signed.dll");
        change(bytes);
        writeLinuxFile(modules() / name, bytes);
        return windowsName(name);
    }
    // The chain lists the further certificates to put into the signature. Left empty, the issuer
    // has to come from somewhere else, such as the trust store.
    std::u16string signedBy(const char* name, const CodeSigning::Identity& who,
                            const std::vector<CodeSigning::Identity>& chain = {},
                            const std::string& digest = "sha256") {
        signing_->sign(who, modules() / "unsigned.dll", modules() / name, digest, chain);
        return windowsName(name);
    }

    std::unique_ptr<CodeSigning> signing_;
    CodeSigning::Identity root_;
    CodeSigning::Identity signer_;
};

TEST_F(WinVerifyTrustTest, TheChainDecidesTheStatus) {
    const auto intermediate = signing_->intermediate("Test Intermediate", root_);
    const auto underIntermediate = signing_->signer("Intermediate Signer", intermediate);
    // The last argument sets the extended key usage. One signer is limited to server
    // authentication, and the next one, given an empty string, carries no restriction; only the
    // first is expected to fail.
    const auto serverOnly = signing_->signer("Server Signer", root_, "serverAuth");
    const auto noUsage = signing_->signer("Unrestricted Signer", root_, "");
    // This root is not added to the store, so whatever it signs lacks a trusted end.
    const auto foreignRoot = signing_->root("Foreign Root");
    const auto foreign = signing_->signer("Foreign Signer", foreignRoot);
    const auto disallowedIntermediate = signing_->intermediate("Bad Intermediate", root_);
    const auto underDisallowed = signing_->signer("Bad Signer", disallowedIntermediate);
    // Only the intermediate is disallowed. Its signer is not listed and its root is trusted, so
    // the expected distrust must come from the middle of the chain.
    ASSERT_EQ(machine::addCertificate(machine::CertificateStore::Disallowed,
                                      disallowedIntermediate.pem()),
              0u);
    struct Case {
        const char* what;
        std::u16string file;
        Verdict expected;
    };
    // The files are signed while this array is built, so all of them exist before the first one is
    // verified. Note the pair under the foreign root: with the root carried, the chain is complete
    // but ends in an untrusted certificate, which gives CERT_E_UNTRUSTEDROOT; without it the
    // issuer cannot be found, which gives CERT_E_CHAINING.
    const Case cases[] = {
        {"signed under the root", windowsName("signed.dll"), Verdict{0, 0}},
        {"SHA-1 image digest", signedBy("sha1.dll", signer_, {}, "sha1"), Verdict{0, 0}},
        {"SHA-512 image digest", signedBy("sha512.dll", signer_, {}, "sha512"), Verdict{0, 0}},
        {"intermediate carried", signedBy("carried.dll", underIntermediate, {intermediate}),
         Verdict{0, 0}},
        {"intermediate missing", signedBy("missing.dll", underIntermediate),
         status(win::CERT_E_CHAINING)},
        {"root not trusted", signedBy("foreign.dll", foreign, {foreignRoot}),
         status(win::CERT_E_UNTRUSTEDROOT)},
        {"root not carried nor trusted", signedBy("lost.dll", foreign),
         status(win::CERT_E_CHAINING)},
        {"not for code signing", signedBy("server.dll", serverOnly),
         status(win::CERT_E_WRONG_USAGE)},
        {"no usage restriction", signedBy("any.dll", noUsage), Verdict{0, 0}},
        {"disallowed intermediate", signedBy("bad.dll", underDisallowed, {disallowedIntermediate}),
         status(win::TRUST_E_EXPLICIT_DISTRUST)},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(verify(test.file), test.expected) << test.what;
    }
}

TEST_F(WinVerifyTrustTest, ADisallowedRootOutweighsItsTrust) {
    // SetUp has already put the same certificate among the trusted roots, so it now lies in both
    // stores and the refusal has to win.
    ASSERT_EQ(machine::addCertificate(machine::CertificateStore::Disallowed, root_.pem()), 0u);
    EXPECT_EQ(verify(windowsName("signed.dll")), status(win::TRUST_E_EXPLICIT_DISTRUST));
}

TEST_F(WinVerifyTrustTest, CertificatesAreJudgedAtTheMachinesTime) {
    // A FILETIME counts steps of 100 nanoseconds: 10,000,000 a second times 86,400 seconds a day.
    constexpr std::int64_t kTicksPerDay = 864000000000LL;
    win::FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    const std::int64_t today =
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    {
        // 20 * 366 = 7320 days, a little over twenty years, which must lie beyond the validity of
        // the test certificates.
        const machine::ScopedSystemClock later(today + 20 * 366 * kTicksPerDay);
        EXPECT_EQ(verify(windowsName("signed.dll")), status(win::CERT_E_EXPIRED));
    }
    {
        // The certificates were made during SetUp, so two days ago they were not valid yet. That
        // is reported with the same code as one that has run out.
        const machine::ScopedSystemClock earlier(today - 2 * kTicksPerDay);
        EXPECT_EQ(verify(windowsName("signed.dll")), status(win::CERT_E_EXPIRED));
    }
    // With both scoped clocks gone the same file verifies again, which shows that the failures
    // came from the time alone.
    EXPECT_EQ(verify(windowsName("signed.dll")), (Verdict{0, 0}));
}

TEST_F(WinVerifyTrustTest, DamageGivesAStatusNeverAVerifiedFile) {
    const std::string signedBytes = readLinuxFile(modules() / "signed.dll");
    const TablePlace table = tableOf(signedBytes);
    // A table entry opens with an 8-byte header: length at 0, revision at 4, type at 6. The PKCS#7
    // data starts at 8, and the cases below write to these positions.
    ASSERT_GT(table.size, 8u);
    // The table must be the last thing in the file. Otherwise a size 8 larger would not reach past
    // the end, and cutting at half the table would not be the damage the case describes.
    ASSERT_EQ(std::size_t{table.offset} + table.size, signedBytes.size());
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        Verdict expected;
    };
    // The expected codes follow how far the verifier gets: a file not recognised as PE, a table
    // that does not fit the file, a table without a usable entry, PKCS#7 data that cannot be
    // parsed, then a signature or image digest that does not match. The checksum, 64 bytes into
    // the optional header, is the exception, because Authenticode leaves it out of the digest.
    const Case cases[] = {
        {"checksum changed (not covered)",
         [](std::string& b) { putDword(b, dwordAt(b, 0x3C) + 24 + 64, 0x12345678); },
         Verdict{0, 0}},
        {"empty file", [](std::string& b) { b.clear(); },
         nosignature(win::TRUST_E_SUBJECT_FORM_UNKNOWN)},
        {"cut in the headers", [](std::string& b) { b.resize(0x90); },
         nosignature(win::TRUST_E_SUBJECT_FORM_UNKNOWN)},
        {"no PE signature", [](std::string& b) { b[dwordAt(b, 0x3C)] = 'X'; },
         nosignature(win::TRUST_E_SUBJECT_FORM_UNKNOWN)},
        {"cut in the table", [&](std::string& b) { b.resize(table.offset + table.size / 2); },
         nosignature(win::CRYPT_E_FILE_ERROR)},
        {"table entry past the end",
         [&](std::string& b) { putDword(b, table.entry + 4, table.size + 8); },
         nosignature(win::CRYPT_E_FILE_ERROR)},
        {"table over the headers", [&](std::string& b) { putDword(b, table.entry, 16); },
         nosignature(win::CRYPT_E_FILE_ERROR)},
        {"certificate longer than the table",
         [&](std::string& b) { putDword(b, table.offset, table.size + 1); },
         nosignature(win::CRYPT_E_FILE_ERROR)},
        {"certificate of another type", [&](std::string& b) { b[table.offset + 6] = 1; },
         nosignature(win::TRUST_E_NOSIGNATURE)},
        {"table entry cleared", [&](std::string& b) { putDword(b, table.entry + 4, 0); },
         nosignature(win::TRUST_E_NOSIGNATURE)},
        {"PKCS#7 bytes garbled",
         [&](std::string& b) { std::memset(b.data() + table.offset + 8, 0x5A, 64); },
         nosignature(win::CRYPT_E_BAD_MSG)},
        {"the signature's digest list names an unknown digest",
         [&](std::string& b) {
             // The DER form of the SHA-256 identifier: a tag byte, a length byte of 9 and nine
             // content bytes, 11 in all.
             const std::string sha256Oid("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
             // The search begins at the certificate table so that equal bytes in the image itself
             // are not hit.
             const std::size_t at = b.find(sha256Oid, table.offset);
             // Inside the lambda this returns only from the lambda, so after a failure the loop
             // still verifies the unchanged copy.
             ASSERT_NE(at, std::string::npos);
             // Changes one content byte and no length, so the structure still parses but names
             // another algorithm: the byte pair 0x86 0x48 encodes 840, and 0x86 0x34 encodes 820.
             // That is why a signature error is expected and not CRYPT_E_BAD_MSG.
             b[at + 4] = 0x34;
         },
         status(win::NTE_BAD_SIGNATURE)},
        {"bytes appended after the table", [](std::string& b) { b += "appended"; },
         status(win::TRUST_E_BAD_DIGEST)},
        {"a resource byte changed",
         [&](std::string& b) {
             // The position is 64 bytes before the table, inside the part covered by the digest.
             // Flipping the lowest bit guarantees a different value whatever the byte was.
             b[table.offset - 64] = static_cast<char>(b[table.offset - 64] ^ 1);
         },
         status(win::TRUST_E_BAD_DIGEST)},
    };
    int index = 0;
    for (const Case& test : cases) {
        // Each case gets a file of its own, damaged0.dll, damaged1.dll and so on, so no verdict
        // can come from a file that an earlier case wrote.
        const std::string name = "damaged" + std::to_string(index++) + ".dll";
        EXPECT_EQ(verify(changedCopy(name.c_str(), test.change)), test.expected) << test.what;
    }
}

TEST_F(WinVerifyTrustTest, UnreadableFilesAreNotSignedWithTheFileError) {
    EXPECT_EQ(verify(u"C:\\Modules\\absent.dll"), nosignature(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(verify(u"C:\\Absent\\absent.dll"), nosignature(win::ERROR_PATH_NOT_FOUND));
    // A folder exists but cannot be read as a file, and this is expected as denied access, not as
    // a missing file.
    EXPECT_EQ(verify(u"C:\\Modules"), nosignature(win::ERROR_ACCESS_DENIED));
    // Linux paths and names in another case reach the same file.
    const std::string linux = (modules() / "signed.dll").string();
    EXPECT_EQ(verify(std::u16string(linux.begin(), linux.end())), (Verdict{0, 0}));
    EXPECT_EQ(verify(u"c:\\MODULES\\Signed.DLL"), (Verdict{0, 0}));
}

TEST_F(WinVerifyTrustTest, CallsTheLibraryDoesNotMakeAreRefused) {
    // Stays unchanged while the cases run, and is used afterwards to show that a proper request
    // still succeeds after the refusals.
    TrustCall call(windowsName("signed.dll"));
    struct Case {
        const char* what;
        std::function<void(TrustCall&)> change;
        Verdict expected;
    };
    // Each case spoils a single field, so the expected code belongs to that field alone. The last
    // case is no refusal: asking for a user interface must leave the result as it is.
    const Case cases[] = {
        {"another action", [](TrustCall& c) { c.action.Data1 ^= 1; },
         status(win::TRUST_E_PROVIDER_UNKNOWN)},
        {"record too small", [](TrustCall& c) { c.data.cbStruct -= 4; }, status(win::E_INVALIDARG)},
        {"file record too small", [](TrustCall& c) { c.file.cbStruct = 4; },
         status(win::E_INVALIDARG)},
        {"no path", [](TrustCall& c) { c.file.pcwszFilePath = nullptr; },
         status(win::E_INVALIDARG)},
        {"no file record", [](TrustCall& c) { c.data.pFile = nullptr; }, status(win::E_INVALIDARG)},
        {"a catalog subject", [](TrustCall& c) { c.data.dwUnionChoice = 2; },
         status(win::TRUST_E_SUBJECT_FORM_UNKNOWN)},
        {"a state kept open",
         [](TrustCall& c) { c.data.dwStateAction = win::WTD_STATEACTION_VERIFY; },
         status(win::E_INVALIDARG)},
        {"revocation asked for",
         [](TrustCall& c) { c.data.fdwRevocationChecks = win::WTD_REVOKE_WHOLECHAIN; },
         status(win::CERT_E_REVOCATION_FAILURE)},
        {"a user interface asked for", [](TrustCall& c) { c.data.dwUIChoice = win::WTD_UI_ALL; },
         Verdict{0, 0}},
    };
    for (const Case& test : cases) {
        // A request cannot be copied, because its records point into itself, so each case builds a
        // new one.
        TrustCall changed(windowsName("signed.dll"));
        test.change(changed);
        EXPECT_EQ(changed.run(), test.expected) << test.what;
    }
    EXPECT_EQ(call.run(), (Verdict{0, 0}));
    win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    win::SetLastError(0);
    // Called directly, because run() takes a null argument to mean its own record and could not
    // pass a null one on.
    EXPECT_EQ(win::WinVerifyTrust(nullptr, &action, nullptr), win::E_INVALIDARG);
    EXPECT_EQ(win::WinVerifyTrust(nullptr, nullptr, &call.data), win::TRUST_E_PROVIDER_UNKNOWN);
}

TEST_F(WinVerifyTrustTest, TheTrustStoreTakesPemAndDerAndRefusesOtherBytes) {
    const fs::path der = machineFolder() / "signing" / "root.der";
    // Rewrites the trusted root from PEM to DER with the openssl tool; the single quotes keep a
    // path with spaces in one piece for the shell.
    ASSERT_EQ(std::system(("openssl x509 -in '" + root_.certificate.string() +
                           "' -outform der -out '" + der.string() + "'")
                              .c_str()),
              0);
    const std::string derBytes = readLinuxFile(der);

    // The root was added as PEM and is removed by its DER bytes, so the store has to match the
    // certificate and not the text it came in.
    ASSERT_EQ(machine::removeCertificate(machine::CertificateStore::TrustedRoots, derBytes), 0u);
    // The signed module does not carry its root, so once that has left the store the issuer cannot
    // be found at all. Hence the chaining error and not CERT_E_UNTRUSTEDROOT.
    EXPECT_EQ(verify(windowsName("signed.dll")), status(win::CERT_E_CHAINING));
    ASSERT_EQ(machine::addCertificate(machine::CertificateStore::TrustedRoots, derBytes), 0u);
    EXPECT_EQ(verify(windowsName("signed.dll")), (Verdict{0, 0}));

    // The last two differ from a valid certificate by one byte, one missing at the end and one too
    // many, so the parser has to consume exactly the whole input.
    for (const std::string& bad : {std::string(), std::string("not a certificate"),
                                   derBytes.substr(0, derBytes.size() - 1), derBytes + "x"}) {
        EXPECT_EQ(machine::addCertificate(machine::CertificateStore::TrustedRoots, bad),
                  win::ERROR_INVALID_DATA)
            << bad.size();
    }
}

TEST_F(WinVerifyTrustTest, TheTrustStoreIsSharedByTheMachinesProcesses) {
    const auto foreignRoot = signing_->root("Foreign Root");
    const auto foreign = signing_->signer("Foreign Signer", foreignRoot);
    // The root travels in the signature, so the chain is complete and only the trust in it is
    // missing.
    const std::u16string file = signedBy("foreign.dll", foreign, {foreignRoot});
    // The parent verifies once before the child touches the store. If it kept using what it had
    // read here, the success expected after the child's change would not appear.
    EXPECT_EQ(verify(file), status(win::CERT_E_UNTRUSTEDROOT));

    const std::string pem = foreignRoot.pem();
    EXPECT_EQ(corvane::testing::answerInChild([&] {
                  return static_cast<int>(
                      machine::addCertificate(machine::CertificateStore::TrustedRoots, pem));
              }),
              0);
    EXPECT_EQ(verify(file), (Verdict{0, 0}));

    EXPECT_EQ(corvane::testing::answerInChild([&] {
                  return static_cast<int>(
                      machine::setFileTrustVerdict(file.c_str(), win::TRUST_E_SUBJECT_NOT_TRUSTED));
              }),
              0);
    EXPECT_EQ(verify(file), status(win::TRUST_E_SUBJECT_NOT_TRUSTED));
    // And what the parent sees, a child sees.
    EXPECT_EQ(corvane::testing::answerInChild(
                  [&] { return verify(file) == status(win::TRUST_E_SUBJECT_NOT_TRUSTED) ? 7 : 1; }),
              7);
}

TEST_F(WinVerifyTrustTest, AVerdictFollowsTheFilesBytesWhereverTheyLie) {
    const std::u16string original = windowsName("signed.dll");
    // The module is correctly signed, so each later refusal with this code can only come from the
    // verdict set here.
    ASSERT_EQ(machine::setFileTrustVerdict(original.c_str(), win::CRYPT_E_SECURITY_SETTINGS), 0u);

    fs::copy_file(modules() / "signed.dll", modules() / "copy.dll");
    fs::create_hard_link(modules() / "signed.dll", modules() / "hard.dll");
    fs::create_symlink(modules() / "signed.dll", modules() / "soft.dll");
    // This leaves soft.dll pointing at a name that no longer exists, so the loop leaves it out; it
    // is checked after the file has its old name back.
    fs::rename(modules() / "signed.dll", modules() / "renamed.dll");
    for (const char* name : {"copy.dll", "hard.dll", "renamed.dll"}) {
        EXPECT_EQ(verify(windowsName(name)), status(win::CRYPT_E_SECURITY_SETTINGS)) << name;
    }
    fs::rename(modules() / "renamed.dll", modules() / "signed.dll");
    EXPECT_EQ(verify(windowsName("soft.dll")), status(win::CRYPT_E_SECURITY_SETTINGS));

    // Other bytes are judged by their own signature.
    const std::u16string changed = changedCopy("changed.dll", [](std::string& b) { b += '\0'; });
    EXPECT_EQ(verify(changed), status(win::TRUST_E_BAD_DIGEST));

    // Zero would mean success, and a verdict cannot be used to declare a file good.
    EXPECT_EQ(machine::setFileTrustVerdict(original.c_str(), 0), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        machine::setFileTrustVerdict(u"C:\\Modules\\absent.dll", win::TRUST_E_SUBJECT_NOT_TRUSTED),
        win::ERROR_FILE_NOT_FOUND);
    // Cleared through the copy but checked through the original: both hold the same bytes and so
    // share one verdict.
    ASSERT_EQ(machine::clearFileTrustVerdict(windowsName("copy.dll").c_str()), 0u);
    EXPECT_EQ(verify(original), (Verdict{0, 0}));
}

TEST_F(WinVerifyTrustTest, TheFileIsReadWithTheCallersRights) {
    fs::create_directories(driveC() / "Public");
    // The link lies in a folder that the new access list does not cover, while its target lies in
    // one that it does. A check of the link's own folder alone would let the user through.
    fs::create_symlink(modules() / "signed.dll", driveC() / "Public" / "link.dll");
    win::PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A protected list with full access for the system account and the administrators, inherited
    // by files and folders below. Other accounts have no entry and so get no access.
    ASSERT_TRUE(win::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", win::SDDL_REVISION_1, &descriptor, nullptr));
    win::BOOL present = win::FALSE;
    win::BOOL defaulted = win::FALSE;
    win::PACL dacl = nullptr;
    // The list returned here points into the descriptor, which is why that is freed only after the
    // list has been applied.
    win::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // A variable and not a literal, because the call takes a pointer to writable characters.
    std::u16string folder = u"C:\\Modules";
    // The protected flag keeps entries from the parent folder out; an inherited one could give the
    // standard user access again.
    ASSERT_EQ(win::SetNamedSecurityInfoW(folder.data(), win::SE_FILE_OBJECT,
                                         win::DACL_SECURITY_INFORMATION |
                                             win::PROTECTED_DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, dacl, nullptr),
              win::ERROR_SUCCESS);
    win::LocalFree(static_cast<win::HLOCAL>(descriptor));

    {
        // The thread has the user's identity until the end of this block. The checks after it run
        // with the original rights again and must succeed.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
        for (const std::u16string& name :
             {windowsName("signed.dll"), std::u16string(u"C:\\Public\\link.dll")}) {
            EXPECT_EQ(verify(name), nosignature(win::ERROR_ACCESS_DENIED));
            // Setting a verdict also requires the right to read the file, so a user cannot mark
            // one that is closed to them.
            EXPECT_EQ(machine::setFileTrustVerdict(name.c_str(), win::TRUST_E_SUBJECT_NOT_TRUSTED),
                      win::ERROR_ACCESS_DENIED);
        }
    }
    EXPECT_EQ(verify(windowsName("signed.dll")), (Verdict{0, 0}));
    EXPECT_EQ(verify(u"C:\\Public\\link.dll"), (Verdict{0, 0}));
}

TEST_F(WinVerifyTrustTest, ThreadsVerifyAtTheSameTime) {
    const std::u16string good = windowsName("signed.dll");
    const std::u16string bad = windowsName("unsigned.dll");
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // end.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // The threads only count mismatches, and the single expectation after the joins
                // reports them. Mixing a good and an unsigned file would reveal a status or last
                // error leaking from one thread to another.
                failures[t] += verify(good) == Verdict{0, 0} ? 0 : 1;
                failures[t] += verify(bad) == nosignature(win::TRUST_E_NOSIGNATURE) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
