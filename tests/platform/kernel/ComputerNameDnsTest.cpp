// The DNS host name of the emulated machine: the registry's, else the Linux
// host name's first label as the host spells it.
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using namespace win;

class ComputerNameDns : public corvane::testing::FreshMachineTest {};

// On success the call sets size to the length without the terminator, so the string is built from
// exactly that many units. A failure becomes the text "<error>", which no expected name equals.
std::u16string dnsHostName() {
    WCHAR buffer[64] = {};
    DWORD size = 64;
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) {
        return u"<error>";
    }
    return std::u16string(buffer, size);
}

TEST_F(ComputerNameDns, IsTheHostsFirstLabelAsSpeltWithoutARegistryValue) {
    // One byte is held back from gethostname: a name cut to fit may come without a terminator, and
    // the zeroed last byte then ends it.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string label(host);
    // Without a dot, find answers npos and substr keeps the whole name.
    label = label.substr(0, label.find('.'));
    EXPECT_EQ(dnsHostName(), std::u16string(label.begin(), label.end()));
}

TEST_F(ComputerNameDns, IsTheRegistrysHostnameAndSizesLikeTheOtherForms) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::u16string name = u"print-server-07";
    // REG_SZ data is sized in bytes with its terminator: 15 characters plus one, times two, is 32.
    ASSERT_EQ(RegSetValueExW(key, u"Hostname", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * 2)),
              0);
    RegCloseKey(key);
    EXPECT_EQ(dnsHostName(), name);
    DWORD size = 4;
    WCHAR small[4];
    // Four units cannot hold the name, so the call fails and reports the size to allocate,
    // terminator included: 16 for this name. A successful call reports 15, without it.
    EXPECT_FALSE(GetComputerNameExW(ComputerNamePhysicalDnsHostname, small, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, name.size() + 1);
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsFullyQualified, small, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace

namespace {

// Takes the format, so both domain forms share one reader. The buffer starts with a mark and size
// with 64: a call that claimed success without setting size would yield 64 units, not the empty
// text expected of a machine without a domain.
std::u16string dnsDomain(win::COMPUTER_NAME_FORMAT format) {
    win::WCHAR buffer[64] = {u'x'};
    win::DWORD size = 64;
    if (!win::GetComputerNameExW(format, buffer, &size)) {
        return u"<error>";
    }
    return std::u16string(buffer, size);
}

TEST_F(ComputerNameDns, TheDomainIsTheRegistrysElseTheHostsSuffix) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name(host);
    // The suffix is all that follows the first dot, so "a.example.com" gives "example.com" and a
    // name without a dot gives empty text.
    const std::string suffix =
        name.find('.') == std::string::npos ? std::string() : name.substr(name.find('.') + 1);
    const std::u16string hostSuffix(suffix.begin(), suffix.end());
    // The host's suffix has to be checked before the Domain value is written below, since that
    // value takes precedence from then on.
    EXPECT_EQ(dnsDomain(win::ComputerNamePhysicalDnsDomain), hostSuffix)
        << "a machine in no domain answers empty text with success";
    EXPECT_EQ(dnsDomain(win::ComputerNameDnsDomain), hostSuffix);

    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                                   u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 0,
                                   nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::u16string domain = u"corp.example.com";
    ASSERT_EQ(win::RegSetValueExW(key, u"Domain", 0, win::REG_SZ,
                                  reinterpret_cast<const win::BYTE*>(domain.c_str()),
                                  static_cast<win::DWORD>((domain.size() + 1) * 2)),
              0);
    win::RegCloseKey(key);
    EXPECT_EQ(dnsDomain(win::ComputerNamePhysicalDnsDomain), domain);
    win::WCHAR small[4];
    win::DWORD size = 4;
    EXPECT_FALSE(win::GetComputerNameExW(win::ComputerNamePhysicalDnsDomain, small, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_MORE_DATA);
    // "corp.example.com" has 16 characters, so 17 units are asked for.
    EXPECT_EQ(size, domain.size() + 1);
}

} // namespace
