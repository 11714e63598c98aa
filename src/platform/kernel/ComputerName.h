// The emulated machine's computer name, kept in its registry (HKEY_LOCAL_MACHINE
// SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName "ComputerName"),
// seeded with the Linux host name in its NetBIOS form (the first label, upper
// case, at most MAX_COMPUTERNAME_LENGTH characters).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>

namespace win {

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// size: in, the buffer's size in characters; out, on success the characters
// stored without the terminating zero. A buffer that is null or too small fails
// with ERROR_BUFFER_OVERFLOW and sets size to the characters needed with the
// terminating zero. A null size fails with ERROR_INVALID_PARAMETER; a host
// without a name with ERROR_NOT_FOUND.
KELVO_API BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) noexcept;

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS = 0,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
};

// The NetBIOS forms (ComputerNameNetBIOS, ComputerNamePhysicalNetBIOS) give the
// name GetComputerNameW gives; the DNS host name forms give HKEY_LOCAL_MACHINE
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters "Hostname", else the
// Linux host name's first label as it is spelt; the DNS domain forms give
// that key's "Domain", else what follows the first label of the Linux host
// name, and empty text (with success) for a machine in no domain. The fully
// qualified forms are not kept and fail with ERROR_INVALID_PARAMETER, as does
// a null size. size as GetComputerNameW, except that a buffer too small fails
// with ERROR_MORE_DATA.
KELVO_API BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, DWORD* size) noexcept;

// The host's name in its NetBIOS form; empty when there is none, error then
// says why.
std::u16string hostNetBiosName(DWORD& error);

} // namespace win
