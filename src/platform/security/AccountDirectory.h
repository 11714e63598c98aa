// The accounts the emulated machine knows, by SID and by name: the well-known
// accounts with their English names, and the machine's users, which are the
// Linux accounts (getpwuid, getpwnam) as <machine SID>-<rid> (MachineAccounts.h).
//
// | SID           | name                 | domain          | use            |
// |---------------|----------------------|-----------------|----------------|
// | S-1-1-0       | Everyone             |                 | well-known     |
// | S-1-3-0       | CREATOR OWNER        |                 | well-known     |
// | S-1-5-4       | INTERACTIVE          | NT AUTHORITY    | well-known     |
// | S-1-5-7       | ANONYMOUS LOGON      | NT AUTHORITY    | well-known     |
// | S-1-5-11      | Authenticated Users  | NT AUTHORITY    | well-known     |
// | S-1-5-18      | SYSTEM               | NT AUTHORITY    | well-known     |
// | S-1-5-19      | LOCAL SERVICE        | NT AUTHORITY    | well-known     |
// | S-1-5-20      | NETWORK SERVICE      | NT AUTHORITY    | well-known     |
// | S-1-5-32-544  | Administrators       | BUILTIN         | alias          |
// | S-1-5-32-545  | Users                | BUILTIN         | alias          |
// | S-1-16-x      | Untrusted/Low/Medium/High/System Mandatory Level | Mandatory Label | label |
// | machine SID   | the computer name    | the computer name | domain       |
// | machine-rid   | the Linux user name  | the computer name | user         |
//
// Names compare without regard to ASCII case, as account names on Windows do.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/Sid.h"

#include <optional>
#include <string>
#include <string_view>

namespace win {

struct Account {
    Sid sid;
    std::u16string name;
    std::u16string domain;
    SID_NAME_USE use = SidTypeUnknown;
};

class KELVO_API AccountDirectory {
public:
    // The account of a SID; nothing for a SID the machine does not know.
    static std::optional<Account> bySid(const Sid& sid);
    // The account of a name: "name", "domain\name" or "\name" (an account
    // without a domain). Nothing for a name the machine does not know.
    static std::optional<Account> byName(std::u16string_view name);
    // The Linux user id behind a machine user's SID, or nothing.
    static std::optional<std::uint32_t> uidOfSid(const Sid& sid);
    // The machine SID and the domain name of the machine's users.
    static Sid machineSid();
    static std::u16string machineDomain();
};

// Well-known SIDs, for the layers that build descriptors and tokens.
namespace wellknown {
KELVO_API Sid everyone();
KELVO_API Sid creatorOwner();
KELVO_API Sid interactive();
KELVO_API Sid anonymous();
KELVO_API Sid authenticatedUsers();
KELVO_API Sid localSystem();
KELVO_API Sid localService();
KELVO_API Sid networkService();
KELVO_API Sid administrators();
KELVO_API Sid users();
KELVO_API Sid integrityLabel(DWORD rid);
} // namespace wellknown

} // namespace win
