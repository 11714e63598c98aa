// Test support: Python's json module as the peer that reads what the library
// writes. The text is parsed by json.loads and a Python expression over it
// (the parsed value is "v") is printed back as canonical JSON: keys sorted,
// no spaces, non-ASCII as \u escapes. Empty when python3 is missing or the
// text is not JSON.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::testing {

inline bool pythonIsAvailable() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

inline std::string pythonJson(const std::string& text, const std::string& expression,
                              const std::filesystem::path& folder) {
    const std::filesystem::path input = folder / "python-json-input.json";
    std::ofstream(input, std::ios::binary) << text;
    const std::string command = "python3 -c \"import json,sys\n"
                                "v = json.loads(open(sys.argv[1], encoding='utf-8').read())\n"
                                "print(json.dumps(" +
                                expression + ", sort_keys=True, separators=(',', ':')))\" '" +
                                input.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        char chunk[4096];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            output += chunk;
        }
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

} // namespace corvane::testing
