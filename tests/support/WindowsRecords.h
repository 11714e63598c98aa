// Test support: emulated Windows installations a test makes the machine run.
#pragma once

#include "platform/machine/WindowsVersion.h"

namespace corvane::testing {

// An empty initializer leaves the record at its own member defaults, so the helpers below that
// fill in a default record also start from here.
inline win::machine::WindowsVersionRecord windows10() {
    return {};
}

// Changes only build and name; the version numbers stay at the record's defaults.
inline win::machine::WindowsVersionRecord windows11(win::DWORD build = 22000) {
    win::machine::WindowsVersionRecord record;
    record.buildNumber = build;
    record.productName = u"Windows 11 Pro";
    return record;
}

// A 10.0 server with the Enterprise and Datacenter suites.
inline win::machine::WindowsVersionRecord server(win::DWORD build, const char16_t* productName) {
    win::machine::WindowsVersionRecord record;
    record.buildNumber = build;
    record.productType = 3;
    record.suiteMask = 0x0192;
    record.productName = productName;
    return record;
}

// The record comes in by value, so the caller's copy is untouched. For example,
// declaring(windows11(), 6, 2) still has build 22000 and its own majorVersion; only the declared
// pair becomes 6 and 2.
inline win::machine::WindowsVersionRecord declaring(win::machine::WindowsVersionRecord record,
                                                    win::DWORD major, win::DWORD minor) {
    record.declaredMajorVersion = major;
    record.declaredMinorVersion = minor;
    return record;
}

inline win::machine::WindowsVersionRecord kernel(win::DWORD major, win::DWORD minor,
                                                 win::DWORD build, win::BYTE productType = 1) {
    win::machine::WindowsVersionRecord record;
    record.majorVersion = major;
    record.minorVersion = minor;
    record.buildNumber = build;
    record.productType = productType;
    // Product type 1 gets 0x0100, and any other type gets the mask that server() uses.
    record.suiteMask = productType == 1 ? 0x0100 : 0x0192;
    return record;
}

} // namespace corvane::testing
