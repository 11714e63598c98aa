// Test support: a shell process of a user, as the explorer.exe searches see
// one: a copy of sleep named explorer.exe, started as that user, ended and
// reaped when the object goes.
#pragma once

#include "platform/kernel/ProcessCreationAsUser.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "support/UserTokens.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::testing {

class ExplorerOfUser {
public:
    explicit ExplorerOfUser(std::uint32_t uid) {
        const std::filesystem::path program = folder_.path() / "explorer.exe";
        std::filesystem::copy_file("/bin/sleep", program);
        const win::HANDLE token = primaryTokenOf(uid);
        std::u16string line = u"\"" + program.u16string() + u"\" 30";
        win::STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        win::CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, win::FALSE, 0,
                                  nullptr, nullptr, &startup, &information_);
        win::CloseHandle(token);
    }
    ~ExplorerOfUser() {
        if (information_.hProcess != nullptr) {
            win::TerminateProcess(information_.hProcess, 1);
            win::WaitForSingleObject(information_.hProcess, 10000);
            win::CloseHandle(information_.hProcess);
            win::CloseHandle(information_.hThread);
        }
    }
    ExplorerOfUser(const ExplorerOfUser&) = delete;
    ExplorerOfUser& operator=(const ExplorerOfUser&) = delete;
    bool running() const noexcept { return information_.hProcess != nullptr; }

private:
    OpenFolder folder_;
    win::PROCESS_INFORMATION information_{};
};

} // namespace corvane::testing
