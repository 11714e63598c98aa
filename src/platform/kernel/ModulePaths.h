// Path translation for the module and resource functions: Windows paths of
// the library (C:\ the emulated system drive under the machine folder, Z:\ the
// Linux root, a leading / a Linux path as it stands, anything else relative to
// the current directory) to Linux paths, and back.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>

namespace win {

// The Linux path of a Windows path; false for a drive other than C: and Z:
// and for text that is not valid UTF-16.
KELVO_API bool linuxPathOf(std::u16string_view windowsPath, std::string& linuxPath);
// The Windows form of a Linux path: C:\... under the emulated system drive,
// Z:\... elsewhere. Bytes that are not UTF-8 become U+FFFD.
KELVO_API std::u16string windowsPathOf(const std::string& linuxPath);

// UTF-8 and UTF-16 conversions for paths and names.
std::string utf8Of(std::u16string_view text);
std::u16string utf16Of(std::string_view text);

} // namespace win
