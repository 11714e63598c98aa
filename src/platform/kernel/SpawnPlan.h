// What starting a program needs once the Windows arguments have been read:
// the Linux program file, its argv and envp, the folder to start in. Shared by
// CreateProcessW (posix_spawn) and CreateProcessAsUserW (fork and exec under
// another account), so that both find programs and read blocks the same way.
#pragma once

#include "platform/kernel/ProcessCreation.h"

#include <string>
#include <vector>

namespace win {

class SpawnPlan {
public:
    // The plan of a call's arguments; false with the last error set
    // (ERROR_FILE_NOT_FOUND for a program not found, ERROR_DIRECTORY for a
    // folder that does not exist).
    bool prepare(LPCWSTR applicationName, LPCWSTR commandLine, LPVOID environment,
                 DWORD creationFlags, LPCWSTR currentDirectory);

    // Hands a started child to the handle table: its process and thread
    // handles in information. A child that cannot be tracked is killed and
    // reaped; false with the last error set.
    static BOOL publish(int pid, LPPROCESS_INFORMATION information) noexcept;

    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool ownEnvironment = false;
    std::string folder;

private:
    bool prepareProgram(LPCWSTR applicationName, LPCWSTR commandLine);
    bool prepareFolder(LPCWSTR currentDirectory);
};

// The argv or envp of a spawn over owned strings.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& text : strings_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    char** get() noexcept { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

} // namespace win
