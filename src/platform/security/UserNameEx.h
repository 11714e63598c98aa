// The calling thread's user in the name formats of the security layer: the
// impersonated user when the thread carries a token, else the process user.
// The emulated machine belongs to no domain, so only the forms a workgroup
// machine has are answered: the account's SAM-compatible name
// ("DOMAIN\name"). The directory forms (canonical name, user principal name,
// fully qualified name, ...) need a domain account and fail with
// ERROR_NONE_MAPPED, as they do for every local account on Windows.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

enum EXTENDED_NAME_FORMAT : int {
    NameUnknown = 0,
    NameFullyQualifiedDN = 1,
    NameSamCompatible = 2,
    NameDisplay = 3,
    NameUniqueId = 6,
    NameCanonical = 7,
    NameUserPrincipal = 8,
    NameCanonicalEx = 9,
    NameServicePrincipal = 10,
    NameDnsDomain = 12,
    NameGivenName = 13,
    NameSurname = 14,
};

// size: in, the buffer's size in characters; out, on success the characters
// stored without the terminating zero. A null or short buffer fails with
// ERROR_MORE_DATA and size set to the characters needed with the zero; a
// null size fails with ERROR_INVALID_PARAMETER, an unknown format with
// ERROR_INVALID_PARAMETER, a form the account does not have with
// ERROR_NONE_MAPPED.
KELVO_API BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, DWORD* size) noexcept;

} // namespace win
