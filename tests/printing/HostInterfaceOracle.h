// Test support: the host's own answer, from getifaddrs, kept in a source of
// its own because the system's socket headers clash with the Windows names.
#pragma once

#include <string>

namespace corvane::testing {

// The first IPv4 address of a non-loopback interface in getifaddrs' list, in
// dotted form; empty when there is none.
std::string firstNonLoopbackIPv4Address();

} // namespace corvane::testing
