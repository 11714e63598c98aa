/*
 * Checks SID handling at three levels: the Sid value class, the Win32-style functions that hand
 * out raw SID pointers, and account lookups between names and SIDs. The text cases run as one
 * parameterised test over a table, while the byte and function tests build a SID and then disturb
 * one property at a time. The lookup tests run on the FreshMachineTest fixture and use the
 * two-call pattern: ask for sizes, allocate, ask again. Sid serves throughout as the readable form
 * in which raw results are compared.
 */
#include "platform/security/Sid.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/SidFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win::Sid;

// Copies each UTF-16 unit into one char, so the result is faithful for ASCII only. That is enough
// here because it feeds failure messages and not the comparisons.
std::string narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

struct TextCase {
    const char16_t* text;
    const char* canonical; // null: refused
};

class SidTextTest : public ::testing::TestWithParam<TextCase> {};

// A null canonical text ends the test after the refusal check. Past that point the ASSERT is
// needed, since the following lines dereference the optional.
TEST_P(SidTextTest, DecodesAndEncodesTheTextForm) {
    const TextCase& sample = GetParam();
    const std::optional<Sid> sid = Sid::fromText(sample.text);
    if (sample.canonical == nullptr) {
        EXPECT_FALSE(sid.has_value()) << narrow(sample.text);
        return;
    }
    ASSERT_TRUE(sid.has_value()) << narrow(sample.text);
    EXPECT_EQ(sid->narrowText(), sample.canonical);
    // The decoded bytes must describe their own length exactly: given the full size, validLength
    // returns that same size and not merely something non-zero.
    EXPECT_EQ(Sid::validLength(sid->data(), sid->size()), sid->size());
}

// Accepted texts may come back changed: a lower-case s is raised, and a hexadecimal authority that
// is small returns as decimal, so 0x000000000005 becomes 5. 0x1234567890AB does not fit 32 bits
// and stays hexadecimal. The refused values sit just past a limit: 4294967296 is 2^32, one more
// than a sub-authority holds, and 281474976710656 is 2^48, one more than the six-byte authority
// holds. Fifteen sub-authorities pass and sixteen fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, SidTextTest,
    ::testing::Values(TextCase{u"S-1-5-18", "S-1-5-18"}, TextCase{u"S-1-1-0", "S-1-1-0"},
                      TextCase{u"S-1-5-32-544", "S-1-5-32-544"},
                      TextCase{u"S-1-16-4096", "S-1-16-4096"},
                      TextCase{u"s-1-5-21-1-2-3-1000", "S-1-5-21-1-2-3-1000"},
                      TextCase{u"S-1-0x000000000005-18", "S-1-5-18"},
                      TextCase{u"S-1-0x1234567890AB-1", "S-1-0x1234567890AB-1"},
                      TextCase{u"S-1-5-4294967295", "S-1-5-4294967295"},
                      TextCase{u"S-1-5", "S-1-5"}, TextCase{u"S-1-5-4294967296", nullptr},
                      TextCase{u"S-1-5-", nullptr}, TextCase{u"S-1-5--1", nullptr},
                      TextCase{u"S-2-5-18", nullptr}, TextCase{u"S-1-", nullptr},
                      TextCase{u"S-1-5-18x", nullptr}, TextCase{u"S-1-281474976710656-1", nullptr},
                      TextCase{u"", nullptr},
                      TextCase{u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
                               "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
                      TextCase{u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", nullptr}));

TEST(SidBytesTest, RefusesBytesThatDoNotHoldTheirSubAuthorities) {
    // Two sub-authorities make 8 + 2 * 4 = 16 bytes, so offering 15 cuts into the last one and
    // gives 0.
    const Sid sid(5, {32, 544});
    EXPECT_EQ(Sid::validLength(sid.data(), sid.size() - 1), 0u);
    std::vector<win::BYTE> bytes(sid.data(), sid.data() + sid.size());
    // Byte 1 is the sub-authority count. Sixteen of them would need 8 + 16 * 4 = 72 bytes, which
    // fits the claimed 200, so the refusal can only come from the limit of fifteen.
    bytes[1] = 16;
    EXPECT_EQ(Sid::validLength(bytes.data(), 200), 0u);
    // The count is put back first, so that the changed revision in byte 0 is the only thing left
    // to refuse.
    bytes[1] = 2;
    bytes[0] = 2;
    EXPECT_EQ(Sid::validLength(bytes.data(), bytes.size()), 0u);
}

// The SIDs and the text made by the two Convert functions are separate LocalAlloc blocks owned by
// the caller, and each is released with LocalFree. The first SID stays alive until the alias
// comparison and the copy are done.
TEST(SidFunctionsTest, ConvertsBetweenTextAndBinaryInLocalBlocks) {
    win::PSID sid = nullptr;
    ASSERT_TRUE(win::ConvertStringSidToSidW(u"S-1-5-32-545", &sid));
    EXPECT_TRUE(win::IsValidSid(sid));
    // 8 bytes of header plus two sub-authorities of 4 bytes each.
    EXPECT_EQ(win::GetLengthSid(sid), 16u);
    win::LPWSTR text = nullptr;
    ASSERT_TRUE(win::ConvertSidToStringSidW(sid, &text));
    EXPECT_EQ(std::u16string(text), u"S-1-5-32-545");
    win::LocalFree(reinterpret_cast<win::HLOCAL>(text));

    win::PSID alias = nullptr;
    // BU is the SDDL abbreviation for the built-in Users group, so it must give the same SID as
    // the full text S-1-5-32-545.
    ASSERT_TRUE(win::ConvertStringSidToSidW(u"BU", &alias));
    EXPECT_TRUE(win::EqualSid(sid, alias));
    win::LocalFree(static_cast<win::HLOCAL>(alias));

    // Eight bytes hold only the fixed part of a SID, while this one needs 16, so the copy must
    // fail with the buffer error.
    win::BYTE small[8];
    EXPECT_FALSE(win::CopySid(sizeof(small), small, sid));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    win::LocalFree(static_cast<win::HLOCAL>(sid));

    win::PSID refused = &small;
    EXPECT_FALSE(win::ConvertStringSidToSidW(u"S-1-5-x", &refused));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_SID);
}

TEST(SidFunctionsTest, AllocatesALabelSidWithItsAuthority) {
    // The authority is six bytes with the most significant first, so a 16 in the last byte is
    // authority 16 and prints as S-1-16.
    const win::SID_IDENTIFIER_AUTHORITY label = {{0, 0, 0, 0, 0, 16}};
    win::PSID sid = nullptr;
    // The count of 1 means that only the first of the eight sub-authority arguments is used.
    // 0x1000 is 4096, which is why the text below ends in that number.
    ASSERT_TRUE(win::AllocateAndInitializeSid(&label, 1, 0x1000, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(*win::GetSidSubAuthorityCount(sid), 1);
    EXPECT_EQ(*win::GetSidSubAuthority(sid, 0), 0x1000u);
    EXPECT_EQ(Sid::fromBytes(sid, win::GetLengthSid(sid))->narrowText(), "S-1-16-4096");
    // A SID from AllocateAndInitializeSid goes back through FreeSid and not LocalFree. FreeSid
    // reports success by returning null.
    EXPECT_EQ(win::FreeSid(sid), nullptr);
    // This function has just eight sub-authority parameters, so a count of 9 is refused although a
    // SID itself may hold fifteen.
    EXPECT_FALSE(win::AllocateAndInitializeSid(&label, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
}

class AccountLookupTest : public corvane::testing::FreshMachineTest {};

// One row gives the spelling to look up, the SID expected for it, and the account and domain names
// that both directions must report. The looked-up spelling may differ in case or lack the domain;
// the reported names are the canonical ones.
struct NameCase {
    const char16_t* name;
    const char* sid;
    const char16_t* accountName;
    const char16_t* domain;
};

TEST_F(AccountLookupTest, ResolvesWellKnownNamesInEveryFormBothWays) {
    const NameCase cases[] = {
        {u"NT AUTHORITY\\SYSTEM", "S-1-5-18", u"SYSTEM", u"NT AUTHORITY"},
        {u"system", "S-1-5-18", u"SYSTEM", u"NT AUTHORITY"},
        {u"NT AUTHORITY\\Local Service", "S-1-5-19", u"LOCAL SERVICE", u"NT AUTHORITY"},
        {u"NETWORK SERVICE", "S-1-5-20", u"NETWORK SERVICE", u"NT AUTHORITY"},
        {u"BUILTIN\\Administrators", "S-1-5-32-544", u"Administrators", u"BUILTIN"},
        {u"Users", "S-1-5-32-545", u"Users", u"BUILTIN"},
        {u"NT AUTHORITY\\Authenticated Users", "S-1-5-11", u"Authenticated Users", u"NT AUTHORITY"},
        {u"\\Everyone", "S-1-1-0", u"Everyone", u""},
        {u"CREATOR OWNER", "S-1-3-0", u"CREATOR OWNER", u""},
        {u"Low Mandatory Level", "S-1-16-4096", u"Low Mandatory Level", u"Mandatory Label"},
    };
    for (const NameCase& sample : cases) {
        // Zero sizes with null buffers make the first call fail on purpose. It still writes the
        // sizes needed, and the buffers below are allocated from them.
        win::DWORD sidSize = 0;
        win::DWORD domainSize = 0;
        win::SID_NAME_USE use{};
        EXPECT_FALSE(win::LookupAccountNameW(nullptr, sample.name, nullptr, &sidSize, nullptr,
                                             &domainSize, &use));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
        std::vector<win::BYTE> sid(sidSize);
        std::u16string domain(domainSize, u'\0');
        ASSERT_TRUE(win::LookupAccountNameW(nullptr, sample.name, sid.data(), &sidSize,
                                            domain.data(), &domainSize, &use))
            << narrow(sample.name);
        EXPECT_EQ(Sid::fromBytes(sid.data(), sid.size())->narrowText(), sample.sid);
        // On success domainSize is the length without the terminator, whereas the first call asked
        // for room that includes it. For BUILTIN that is 8 and then 7, so the string is cut before
        // it is compared.
        EXPECT_EQ(domain.substr(0, domainSize), sample.domain);

        char16_t name[64];
        char16_t nameDomain[64];
        win::DWORD nameSize = 64;
        win::DWORD nameDomainSize = 64;
        // The reverse lookup starts from the SID just produced, so a row passes only if both
        // directions agree. The sizes go in as capacities and come out as lengths without the
        // terminator.
        ASSERT_TRUE(win::LookupAccountSidW(nullptr, sid.data(), name, &nameSize, nameDomain,
                                           &nameDomainSize, &use));
        EXPECT_EQ(std::u16string(name, nameSize), sample.accountName);
        EXPECT_EQ(std::u16string(nameDomain, nameDomainSize), sample.domain);
    }
}

TEST_F(AccountLookupTest, LinuxAccountsAreTheMachinesUsers) {
    char16_t domain[64];
    win::DWORD domainSize = 64;
    win::BYTE sid[win::SECURITY_MAX_SID_SIZE];
    win::DWORD sidSize = sizeof(sid);
    win::SID_NAME_USE use{};
    ASSERT_TRUE(
        win::LookupAccountNameW(nullptr, u"root", sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(use, win::SidTypeUser);
    // Root is expected under the machine's own SID with 500 appended as the last sub-authority.
    EXPECT_EQ(Sid::fromBytes(sid, sidSize)->text(),
              win::AccountDirectory::machineSid().text() + u"-500");
    EXPECT_EQ(std::u16string(domain, domainSize), win::AccountDirectory::machineDomain());

    const std::u16string qualified = win::AccountDirectory::machineDomain() + u"\\root";
    // The previous call overwrote both sizes with the lengths it used. Without this reset the
    // domain buffer would be announced as too small by the terminator, and the second lookup would
    // fail.
    sidSize = sizeof(sid);
    domainSize = 64;
    EXPECT_TRUE(win::LookupAccountNameW(nullptr, qualified.c_str(), sid, &sidSize, domain,
                                        &domainSize, &use));
}

TEST_F(AccountLookupTest, UnknownNamesAndSidsAreNotMapped) {
    win::BYTE sid[win::SECURITY_MAX_SID_SIZE];
    win::DWORD sidSize = sizeof(sid);
    char16_t domain[64];
    win::DWORD domainSize = 64;
    win::SID_NAME_USE use{};
    // A known account under the wrong domain is refused too: SYSTEM exists, but not in BUILTIN,
    // and root exists, but not in OTHER DOMAIN. The empty name maps to nothing either.
    for (const char16_t* name :
         {u"no such account here", u"OTHER DOMAIN\\root", u"BUILTIN\\SYSTEM", u""}) {
        EXPECT_FALSE(
            win::LookupAccountNameW(nullptr, name, sid, &sidSize, domain, &domainSize, &use));
        EXPECT_EQ(win::GetLastError(), win::ERROR_NONE_MAPPED) << narrow(name);
    }
    // The SID is well formed, so the failure has to come from the lookup and not from validation.
    // The cast is needed because LookupAccountSidW takes a pointer to non-const data.
    const Sid unknown(5, {21, 1, 2, 3, 1000});
    char16_t name[64];
    win::DWORD nameSize = 64;
    EXPECT_FALSE(win::LookupAccountSidW(nullptr, const_cast<win::BYTE*>(unknown.data()), name,
                                        &nameSize, domain, &domainSize, &use));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NONE_MAPPED);
}

} // namespace
