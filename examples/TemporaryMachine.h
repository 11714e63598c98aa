// The emulated machine keeps its state in $CORVANE_MACHINE_DIR. An example
// points it at a temporary folder of its own, so the user's own machine
// folder stays untouched, and the folder goes away with the example.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TemporaryMachine {
public:
    TemporaryMachine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
        setenv("CORVANE_MACHINE_DIR", folder_.c_str(), 1);
    }
    ~TemporaryMachine() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TemporaryMachine(const TemporaryMachine&) = delete;
    TemporaryMachine& operator=(const TemporaryMachine&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};
