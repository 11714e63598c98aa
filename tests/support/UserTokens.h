// Test support: tokens of the emulated machine's users and what a running
// child process really is (its Linux ids and environment, read from /proc),
// for the tests that start programs as another user.
#pragma once

#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/TokenFunctions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

// The Linux account that the tests start programs as besides root.
inline constexpr std::uint32_t kNobodyUid = 65534;

// A primary token (all access) of the machine user of a Linux uid, or of
// SYSTEM when system is set (opened as that user: SYSTEM's token is above
// root's integrity level).
inline win::HANDLE primaryTokenOf(std::uint32_t uid, bool system = false) {
    auto identity = system ? win::machine::ScopedThreadIdentity::asSystem()
                           : win::machine::ScopedThreadIdentity::asLinuxUser(uid);
    win::HANDLE threadToken = nullptr;
    win::HANDLE primary = nullptr;
    if (win::OpenThreadToken(win::GetCurrentThread(), win::TOKEN_ALL_ACCESS, win::FALSE,
                             &threadToken) != win::FALSE) {
        win::DuplicateTokenEx(threadToken, win::TOKEN_ALL_ACCESS, nullptr,
                              win::SecurityImpersonation, win::TokenPrimary, &primary);
        win::CloseHandle(threadToken);
    }
    return primary;
}

inline std::string procFile(win::DWORD pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The fields of a "Name:" line of /proc/<pid>/status ("Uid", "Gid", "Groups").
inline std::vector<std::uint32_t> statusIds(win::DWORD pid, const std::string& name) {
    std::istringstream lines(procFile(pid, "status"));
    std::vector<std::uint32_t> ids;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream fields(line.substr(name.size() + 1));
            for (std::uint32_t id = 0; fields >> id;) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

// The "NAME=value" entries of a process's environment.
// Waits (at most 5 s) for the program's environment to be there: the parent
// of a spawn resumes when exec closes its descriptors, a moment before the
// new program's stack, with its environment, is laid out.
inline std::vector<std::string> environmentOf(win::DWORD pid) {
    std::string bytes = procFile(pid, "environ");
    for (int attempt = 0; bytes.empty() && attempt < 500; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bytes = procFile(pid, "environ");
    }
    std::vector<std::string> entries;
    std::string current;
    for (const char c : bytes) {
        if (c == '\0') {
            entries.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return entries;
}

// A folder every account may read and enter, removed with its contents.
class OpenFolder {
public:
    OpenFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-open-XXXXXX");
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        ::chmod(path_.c_str(), 0755);
    }
    ~OpenFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace corvane::testing
