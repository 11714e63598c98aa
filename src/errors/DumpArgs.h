// The argument of the Dump members through which the library's objects
// describe themselves for diagnostics. It carries nothing yet: no Dump member
// writes anything, so none has anything to read from it.
#pragma once

struct DumpArgs {};
