#include "platform/kernel/ProcessCommandLine.h"

#include "platform/kernel/UnicodeText.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/CommandLineControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <string_view>

namespace win {
namespace {

// Every text handed out stays alive, so a pointer a caller holds never
// dangles when the harness sets a new line; the harness sets a handful.
class CommandLineTexts {
public:
    static CommandLineTexts& instance() {
        static CommandLineTexts* texts = new CommandLineTexts; // outlives every caller
        return *texts;
    }
    LPWSTR current() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (current_ == nullptr) {
            current_ = keep(ownLine());
        }
        return current_;
    }
    void replace(LPCWSTR line) {
        const std::lock_guard<std::mutex> hold(lock_);
        current_ = line == nullptr ? nullptr : keep(std::u16string(line));
    }

private:
    LPWSTR keep(std::u16string text) {
        kept_.push_back(std::move(text));
        return kept_.back().data();
    }
    static std::u16string ownLine();

    std::mutex lock_;
    std::deque<std::u16string> kept_;
    LPWSTR current_ = nullptr;
};

std::string readSelfCommandLine() {
    std::string bytes;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::u16string CommandLineTexts::ownLine() {
    const std::string bytes = readSelfCommandLine();
    std::vector<std::u16string> arguments;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        const std::size_t stop = end == std::string::npos ? bytes.size() : end;
        arguments.push_back(
            UnicodeText::toUtf16(std::string_view(bytes).substr(start, stop - start)));
        start = stop + 1;
    }
    if (!arguments.empty() && arguments.front().find(u'/') != std::u16string::npos) {
        arguments.front() = WindowsPath::fromLinux(UnicodeText::toUtf8(arguments.front()));
    }
    return ProcessCommandLine::join(arguments);
}

bool needsQuotes(std::u16string_view argument) {
    return argument.empty() || argument.find_first_of(u" \t\"") != std::u16string_view::npos;
}

// The program name: quotes only group there and backslashes are plain, so
// it is quoted whole when it holds a blank.
void appendProgram(std::u16string& line, std::u16string_view program) {
    if (program.find_first_of(u" \t") == std::u16string_view::npos && !program.empty()) {
        line += program;
        return;
    }
    line += u'"';
    line += program;
    line += u'"';
}

// Another argument: backslashes are doubled before a quote (and before the
// closing quote), and a quote is escaped with one backslash.
void appendArgument(std::u16string& line, std::u16string_view argument) {
    if (!needsQuotes(argument)) {
        line += argument;
        return;
    }
    line += u'"';
    std::size_t backslashes = 0;
    for (const char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        const std::size_t repeat = unit == u'"' ? backslashes * 2 + 1 : backslashes;
        line.append(repeat, u'\\');
        backslashes = 0;
        line += unit;
    }
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

} // namespace

std::u16string ProcessCommandLine::join(const std::vector<std::u16string>& arguments) {
    std::u16string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            appendProgram(line, arguments[i]);
            continue;
        }
        line += u' ';
        appendArgument(line, arguments[i]);
    }
    return line;
}

LPWSTR GetCommandLineW() noexcept {
    static WCHAR empty[1] = {u'\0'};
    try {
        return CommandLineTexts::instance().current();
    } catch (...) {
        return empty; // no room to build the text: an empty line
    }
}

namespace machine {

void setProcessCommandLine(LPCWSTR commandLine) noexcept {
    try {
        CommandLineTexts::instance().replace(commandLine);
    } catch (...) {
        // no room to keep the new text: the old one stays
    }
}

} // namespace machine
} // namespace win
