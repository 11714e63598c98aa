#include "platform/machine/MachineFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace win {
namespace {

const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::filesystem::path homeFolder() {
    if (const char* home = nonEmptyEnvironment("HOME")) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    // No home at all: keep the state beside the process rather than nowhere.
    return std::filesystem::current_path();
}

} // namespace

std::filesystem::path MachineFolder::path() {
    if (const char* machine = nonEmptyEnvironment("CORVANE_MACHINE_DIR")) {
        return machine;
    }
    if (const char* state = nonEmptyEnvironment("XDG_STATE_HOME")) {
        return std::filesystem::path(state) / "corvane" / "machine";
    }
    return homeFolder() / ".local" / "state" / "corvane" / "machine";
}

std::filesystem::path MachineFolder::ensureExists() {
    std::filesystem::path folder = path();
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace win
