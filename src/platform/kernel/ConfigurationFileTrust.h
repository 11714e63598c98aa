// Whether a configuration file may be trusted to steer a privileged process:
// the file and its folder can be changed only by administrators and the
// service accounts. Both sides of the machine are asked:
//   - the emulated machine's access lists: no entry that applies to the
//     object (inherit-only entries do not) grants a right that changes it
//     (writing or appending data, attributes or extended attributes, deleting,
//     changing the access list or the owner, adding or deleting entries of a
//     folder, or the generic write and all rights) to anyone but SYSTEM,
//     LOCAL SERVICE, NETWORK SERVICE or Administrators; a null access list
//     allows everyone and is refused;
//   - Linux: each is owned by root or by the process's user and is neither
//     group- nor world-writable.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>

namespace win {

// False, with why saying what was refused, also when either cannot be read.
KELVO_API bool isConfigurationFileProtected(std::u16string_view windowsPath, std::string& why);

} // namespace win
