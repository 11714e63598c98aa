// The security descriptor definition language (SDDL) as far as descriptors
// are written in it here: the owner "O:", group "G:", DACL "D:" and SACL "S:"
// components, each list with its flags (P protected, AI auto-inherited, AR
// auto-inherit requested; "NO_ACCESS_CONTROL" for the null DACL) and entries
// "(type;flags;rights;;;trustee)":
// - type A (allow), D (deny), AU (audit), ML (mandatory label);
// - flags OI CI NP IO ID SA FA;
// - rights two-letter names (SddlAliases.h) or a number (0x hex or decimal);
// - trustee an alias (SddlAliases.h) or "S-1-..." text.
// Object entries (their GUID fields) are refused.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/DescriptorBytes.h"

#include <optional>
#include <string_view>

namespace win {

inline constexpr DWORD SDDL_REVISION_1 = 1;

class KELVO_API SddlDecoder {
public:
    // The descriptor of the text, or nothing when it is not well formed.
    static std::optional<DescriptorModel> parse(std::u16string_view text);
};

// The descriptor of SDDL text as a self-relative LocalAlloc block; size (may
// be null) receives its length. ERROR_INVALID_PARAMETER for text that does not
// decode, ERROR_UNKNOWN_REVISION for a revision other than SDDL_REVISION_1.
KELVO_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor, DWORD* size) noexcept;

} // namespace win
