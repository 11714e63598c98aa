// A Windows command line split into its arguments as the Microsoft C runtime
// splits it for a program's argv, so a program started here receives the
// arguments a Windows program would:
//
// - the program name (argv[0]) ends at the first space or tab outside
//   quotes; quotes in it only group, and backslashes are plain characters;
// - other arguments are separated by spaces and tabs outside quotes;
//   2n backslashes before a quote give n backslashes and the quote groups,
//   2n+1 give n backslashes and a literal quote; backslashes before anything
//   else are literal; inside quotes, "" gives a literal quote.
//
// No shell is involved: ";", "|", "$(...)" and the like are plain characters.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

class KELVO_API CommandLineArguments {
public:
    static std::vector<std::u16string> split(std::u16string_view commandLine);
};

} // namespace win
