// A helper program for the tests that start programs and wait for them:
// "--exit N" exits with N, "--hang" sleeps (for at most two minutes, so a
// child a failed test leaves behind does not live on). Without either
// argument the environment decides, for callers that fix the arguments
// themselves: EXIT_OR_HANG_CODE gives the exit code (0 when unset) and
// EXIT_OR_HANG_HANG, when set, makes it hang. When EXIT_OR_HANG_ARGV_OUT names
// a file, each argument (argv[1] on) is first written to it followed by a
// NUL byte. It never runs a shell.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void recordArguments(int argc, char** argv) {
    const char* out = std::getenv("EXIT_OR_HANG_ARGV_OUT");
    if (out == nullptr) {
        return;
    }
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr) {
        return;
    }
    for (int i = 1; i < argc; ++i) {
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    }
    std::fclose(file);
}

int hang() {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 124;
}

} // namespace

int main(int argc, char** argv) {
    recordArguments(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--exit") == 0) {
        return std::atoi(argv[2]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--hang") == 0) {
        return hang();
    }
    if (std::getenv("EXIT_OR_HANG_HANG") != nullptr) {
        return hang();
    }
    const char* code = std::getenv("EXIT_OR_HANG_CODE");
    return code != nullptr ? std::atoi(code) : 0;
}
