#include "platform/machine/MachineFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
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

// The variables the folder follows, in the order they are asked.
constexpr const char* kFolderVariables[] = {"CORVANE_MACHINE_DIR", "XDG_STATE_HOME", "HOME"};

// The folder last made on this thread and the environment value it was made
// from: setenv stores a new string, so the pointer changes with the value;
// the contents are compared as well, for a caller that writes into the
// environment's own string.
//
// A thread's objects end in an order of their own, and a later one may still
// ask for the folder: the flag (which needs no ending) tells it the copy is gone.
thread_local bool tCachedFolderGone = false;

struct CachedFolder {
    int variable = -1;
    const char* value = nullptr;
    std::string valueText;
    std::string folder;

    ~CachedFolder() { tCachedFolderGone = true; }
};

thread_local CachedFolder tCachedFolder;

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

const std::string* MachineFolder::cachedPathText() {
    if (tCachedFolderGone) {
        return nullptr;
    }
    CachedFolder& cached = tCachedFolder;
    for (int variable = 0; variable < static_cast<int>(std::size(kFolderVariables)); ++variable) {
        const char* value = nonEmptyEnvironment(kFolderVariables[variable]);
        if (value == nullptr) {
            continue;
        }
        if (cached.variable != variable || cached.value != value || cached.valueText != value) {
            cached.variable = -1; // until the folder is made again
            cached.folder = path().native();
            cached.valueText = value;
            cached.value = value;
            cached.variable = variable;
        }
        return &cached.folder;
    }
    // Neither variable nor a home: the account's home, looked up each time.
    cached.variable = -1;
    cached.folder = path().native();
    return &cached.folder;
}

std::filesystem::path MachineFolder::ensureExists() {
    std::filesystem::path folder = path();
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace win
