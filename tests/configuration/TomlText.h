// Test support for the TOML readers: a table parsed from TOML text, and the
// text of the report a call raises inside a unit-test scope.
#pragma once

#include "support/FreshMachine.h"

#include <cpptoml.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace corvane::testing {

inline std::shared_ptr<cpptoml::table> parseToml(const std::string& text) {
    std::istringstream stream(text);
    return cpptoml::parser(stream).parse();
}

// The std::runtime_error text that call raises inside a unit-test scope; empty
// (and a test failure) when it raises nothing.
template <class F>
std::string reportTextOf(F&& call) {
    ScopedUnitTestScope scope;
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "nothing was reported";
    return std::string();
}

} // namespace corvane::testing
