// A helper program for the process tests: writes each of its arguments
// (argv[1] on), each followed by a NUL byte, to the file named by the
// environment variable ARGV_ECHO_OUT, then exits with the code in
// ARGV_ECHO_EXIT (0 when unset). It never runs a shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* out = std::getenv("ARGV_ECHO_OUT");
    if (out != nullptr) {
        std::FILE* file = std::fopen(out, "wb");
        if (file == nullptr) {
            return 99;
        }
        for (int i = 1; i < argc; ++i) {
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
        }
        std::fclose(file);
    }
    const char* code = std::getenv("ARGV_ECHO_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
