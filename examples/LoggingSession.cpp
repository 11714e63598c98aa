// An application session logging to a file and to standard output, set up from a small TOML file.
// The session starts with the file's text as the caller's configuration;
// lines at several levels and categories go through the global logging
// facility; the level and category filters of each destination decide where
// each line lands. At the end the program prints where the log file is and
// what it holds.
#include "hosting/LowLevelFacilitiesGlobals.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingFacility.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The configuration a user would keep beside the program: every line to the
// file, only warnings and errors (levels up to 1) to standard output.
std::string configurationText(const std::filesystem::path& logFile) {
    return "[logging.options]\n"
           " enable-logging = true\n"
           " show-time = false\n"
           " show-process-name = false\n"
           " show-file-name = false\n"
           " show-line-number = false\n"
           " min-method-name-width = 0\n"
           "[logging.destination.file]\n"
           " type = \"file\"\n"
           "[logging.destination.file.options]\n"
           " max-verbosity-level = 5\n"
           " log-file-name-string = '" +
           logFile.string() +
           "'\n"
           "[logging.destination.console]\n"
           " type = \"stdout\"\n"
           "[logging.destination.console.options]\n"
           " max-verbosity-level = 1\n"
           " included-categories-array = [\"KC_ERR\", \"KC_UTILDLL\"]\n";
}

void log(signed char level, std::uint64_t categories, const char* function, const char* text) {
    if (!gGlobalLoggingFacility
             .isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
                 level, categories)) {
        return;
    }
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(std::string(text));
    gGlobalLoggingFacility.addLogMessageWorker(
        level, DebugContextReference(__FILE__, __LINE__, function, categories), std::move(buffer));
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main() {
    std::printf("An application session logging to a file and to standard output.\n");
    const char* machine = std::getenv("CORVANE_MACHINE_DIR");
    const std::filesystem::path folder = machine != nullptr
                                             ? std::filesystem::path(machine)
                                             : std::filesystem::temp_directory_path();
    const std::filesystem::path tomlFile = folder / "LoggingSession.toml";
    const std::filesystem::path logFile = folder / "LoggingSession.log";
    std::ofstream(tomlFile) << configurationText(logFile);

    std::ifstream toml(tomlFile);
    LowLevelFacilitiesGlobals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "LoggingSession", toml, tomlFile.string());
    std::printf("Lines written to standard output by the console destination:\n");
    std::fflush(stdout);
    log(-1, KC_ERR, "main", "An error: the printer did not answer.");
    log(1, KC_UTILDLL, "main", "A warning: the queue is paused.");
    log(3, KC_UTILDLL, "main", "Detail: 12 jobs are waiting.");
    log(5, 0, "main", "Flow: leaving main.");
    LowLevelFacilitiesGlobals::endApplicationSessionForGlobalFacilities("LoggingSession");
    std::cout.flush();

    const std::string written = contentsOf(logFile);
    std::printf("The log file is %s; it holds:\n%s", logFile.string().c_str(), written.c_str());
    return written.find("Flow: leaving main.") != std::string::npos ? 0 : 1;
}
