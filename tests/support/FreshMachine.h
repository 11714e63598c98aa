// Test support: every test runs against a machine folder of its own, so tests
// never touch the user's state and can run in parallel.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane::testing {

// Creates an empty folder under the system temp folder and points
// CORVANE_MACHINE_DIR at it; removes it again on destruction.
class ScopedMachineFolder {
public:
    ScopedMachineFolder();
    ~ScopedMachineFolder();
    ScopedMachineFolder(const ScopedMachineFolder&) = delete;
    ScopedMachineFolder& operator=(const ScopedMachineFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// Fixture base for tests that touch the emulated machine.
class FreshMachineTest : public ::testing::Test {
protected:
    const std::filesystem::path& machineFolder() const { return machine_.path(); }

private:
    ScopedMachineFolder machine_;
};

// Runs the enclosed code inside a unit-test scope of the calling thread.
class ScopedUnitTestScope {
public:
    ScopedUnitTestScope();
    ~ScopedUnitTestScope();
    ScopedUnitTestScope(const ScopedUnitTestScope&) = delete;
    ScopedUnitTestScope& operator=(const ScopedUnitTestScope&) = delete;
};

} // namespace corvane::testing
