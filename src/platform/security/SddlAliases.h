// The two-letter names of security descriptor definition language (SDDL) for
// accounts and access rights, shared by the SID text functions and the SDDL
// decoder.
//
// | alias | SID          | alias | SID           | alias | rights               |
// |-------|--------------|-------|---------------|-------|----------------------|
// | WD    | S-1-1-0      | BA    | S-1-5-32-544  | GA GR GW GX | generic        |
// | CO    | S-1-3-0      | BU    | S-1-5-32-545  | FA FR FW FX | file           |
// | IU    | S-1-5-4      | LW    | S-1-16-4096   | KA KR KW KX | key            |
// | AN    | S-1-5-7      | ME    | S-1-16-8192   | RC SD WD WO | standard       |
// | AU    | S-1-5-11     | HI    | S-1-16-12288  | NW NR NX    | label policies |
// | SY    | S-1-5-18     | SI    | S-1-16-16384  |             |                |
// | LS    | S-1-5-19     | NS    | S-1-5-20      |             |                |
#pragma once

#include "CorvaneExport.h"
#include "platform/security/Sid.h"

#include <optional>
#include <string_view>

namespace win {

class KELVO_API SddlAliases {
public:
    // The SID of a two-letter alias (upper case) or of "S-1-..." text.
    static std::optional<Sid> sidOfAliasOrText(std::u16string_view text);
    // The mask of one two-letter right (upper case), or 0 when there is none.
    static ACCESS_MASK rightOfAlias(std::u16string_view alias) noexcept;
};

} // namespace win
