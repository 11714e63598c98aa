// A machine folder of the fuzz run's own, so that a run never touches the
// user's emulated machine. It lies in memory (/dev/shm) where the system has
// it: the exception facility reads the machine's facts from its registry on
// every reported throw outside a unit-test scope. Removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzzing {

inline std::filesystem::path& machineFolderOfThisRun() {
    static std::filesystem::path folder;
    return folder;
}

// Call from LLVMFuzzerInitialize, before the library first uses the machine.
// A folder the caller set with CORVANE_MACHINE_DIR is kept.
inline void useFreshMachineFolder(const char* targetName) {
    if (std::getenv("CORVANE_MACHINE_DIR") != nullptr) {
        return;
    }
    std::error_code ignored;
    const std::filesystem::path memory("/dev/shm");
    const std::filesystem::path base = std::filesystem::is_directory(memory, ignored)
                                           ? memory
                                           : std::filesystem::temp_directory_path();
    machineFolderOfThisRun() =
        base / ("corvane-fuzz-" + std::string(targetName) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(machineFolderOfThisRun());
    ::setenv("CORVANE_MACHINE_DIR", machineFolderOfThisRun().c_str(), 1);
    std::atexit([] {
        std::error_code failed;
        std::filesystem::remove_all(machineFolderOfThisRun(), failed);
    });
}

} // namespace fuzzing
