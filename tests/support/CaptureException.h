// Test support: runs a callable that must throw E and hands the exception back
// for inspection; a missing exception fails the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace corvane::testing {

template <class E, class F>
std::optional<E> captureException(F&& callable) {
    try {
        callable();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "no exception was thrown";
    return std::nullopt;
}

} // namespace corvane::testing
