/*
 * Walks the line once with an index that each reader takes and hands back, appending to the string
 * it is given. The program name is read first under its own simpler quoting rules; then blanks are
 * skipped and one argument is read at a time until the text ends.
 */
#include "platform/kernel/CommandLineArguments.h"

namespace win {
namespace {

bool isBlank(char16_t c) noexcept {
    return c == u' ' || c == u'\t';
}

// argv[0]: up to the first blank outside quotes; quotes are dropped.
std::size_t readProgramName(std::u16string_view line, std::u16string& out) {
    bool quoted = false;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && isBlank(c)) {
            break;
        } else {
            out += c;
        }
    }
    return i;
}

// One argument from position i; answers the position after it.
std::size_t readArgument(std::u16string_view line, std::size_t i, std::u16string& out) {
    bool quoted = false;
    while (i < line.size()) {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == u'\\') {
            ++slashes;
            ++i;
        }
        bool copy = true;
        if (i < line.size() && line[i] == u'"') {
            if (slashes % 2 == 0) {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    ++i; // "" inside quotes: one literal quote
                } else {
                    copy = false;
                    quoted = !quoted;
                }
            }
            // Example: three backslashes and a quote give one backslash and, as copy stays true, a
            // literal quote; two give one backslash and the quote only toggles quoted.
            slashes /= 2;
        }
        out.append(slashes, u'\\');
        // Tested after the backslashes are stored, so trailing ones are kept; an unclosed quote
        // runs to the end.
        if (i >= line.size() || (!quoted && isBlank(line[i]))) {
            break;
        }
        if (copy) {
            out += line[i];
        }
        ++i;
    }
    return i;
}

} // namespace

std::vector<std::u16string> CommandLineArguments::split(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    // Added before reading, so an empty line still gives one empty argument.
    arguments.emplace_back();
    std::size_t i = readProgramName(line, arguments.back());
    for (;;) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        arguments.emplace_back();
        i = readArgument(line, i, arguments.back());
    }
    return arguments;
}

} // namespace win
