// Test support for the protection suites: byte buffers from text and hex, and
// the peer programs (openssl, python3, sha256sum) run on files of a temp folder.
#pragma once

#include "values/ByteBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane::testing {

inline ByteBuffer bufferOf(const std::string& bytes) {
    return ByteBuffer(bytes.begin(), bytes.end());
}

inline std::string textOf(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bytes of Windows-1252 text as a CXString; Windows-1252 and Latin-1 agree on
// every byte the tests use.
inline CXString ansiText(const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        units[i] = static_cast<unsigned char>(bytes[i]);
    }
    return CXString(units.c_str(), static_cast<int>(units.size()));
}

inline bool toolIsPresent(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The standard output of a shell command, or the empty text when it fails.
inline std::string outputOf(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    return pclose(pipe) == 0 ? output : std::string();
}

} // namespace corvane::testing
