// Test support for the file layer: files set up and read back through Linux
// directly, beside the Windows names the tests hand to the stand-in.
#pragma once

#include "platform/kernel/LastError.h"
#include "support/FreshMachine.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane::testing {

inline void writeLinuxFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readLinuxFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh machine whose drive C: is ready.
class FileTest : public FreshMachineTest {
protected:
    std::filesystem::path driveC() const { return machineFolder() / "drive_c"; }
    void SetUp() override { std::filesystem::create_directories(driveC()); }
};

} // namespace corvane::testing
