// Test support for the cabinet tests: running the real peers (cabextract,
// gcab) on files of the test's machine folder, and reading and writing whole
// files. The peers are part of the test dependencies; a missing one fails the
// test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::testing {

inline std::vector<unsigned char> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::filesystem::path& path,
                           const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command (paths come from the test's own folder, quoted) and
// answers its exit status and standard output.
inline int runCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        text.append(chunk, got);
    }
    const int status = ::pclose(pipe);
    if (output != nullptr) {
        *output = std::move(text);
    }
    return status;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Fails the current test when the peer program is not installed.
inline bool peerIsInstalled(const char* program) {
    const bool found = runCommand(std::string("command -v ") + program + " >/dev/null") == 0;
    EXPECT_TRUE(found) << program
                       << " is a test dependency (scripts/install-deps installs it) and is missing";
    return found;
}

} // namespace corvane::testing
