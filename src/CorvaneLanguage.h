// The language check every header of the library makes first (through
// CorvaneExport.h and platform/WinTypes.h): the headers use C++20 throughout,
// and a program compiled as C++17 would otherwise meet dozens of errors deep
// inside them. The missing include after the message stops the compiler at
// once, so the message is the only error the program sees.
#pragma once

#if __cplusplus < 202002L
#error "The Corvane utilities library needs C++20: compile with -std=c++20 or later."
#include <corvane-utilities-needs-cxx20>
#endif
