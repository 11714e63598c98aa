// What the two PJL-escaping XML sinks share: the prefix that makes a line of
// XML a PJL command, and the line break it follows.
#pragma once

namespace PjlLineEscaping {

inline constexpr char kLinePrefix[] = "@PJL KCPT ";
inline constexpr char kLineBreak[] = "\r\n";
inline constexpr char kLineBreakAndPrefix[] = "\r\n@PJL KCPT ";

} // namespace PjlLineEscaping
