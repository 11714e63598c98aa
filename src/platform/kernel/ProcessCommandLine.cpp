#include "platform/kernel/ProcessCommandLine.h"

#include "platform/machine/CommandLineControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

namespace win {
namespace {

std::mutex& lineLock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::u16string>& setLine() {
    static std::optional<std::u16string> line;
    return line;
}

std::u16string& answeredLine() {
    static std::u16string line;
    return line;
}

std::u16string widened(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        char32_t point = lead;
        std::size_t length = 1;
        if (lead >= 0xF0 && i + 3 < bytes.size()) {
            point = (lead & 0x07u) << 18 | (bytes[i + 1] & 0x3Fu) << 12 |
                    (bytes[i + 2] & 0x3Fu) << 6 | (bytes[i + 3] & 0x3Fu);
            length = 4;
        } else if (lead >= 0xE0 && i + 2 < bytes.size()) {
            point = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
            length = 3;
        } else if (lead >= 0xC0 && i + 1 < bytes.size()) {
            point = (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
            length = 2;
        } else if (lead >= 0x80) {
            point = 0xFFFD;
        }
        if (point > 0xFFFF) {
            point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (point >> 10));
            out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
        i += length;
    }
    return out;
}

// One argument as the Microsoft runtime reads it back.
std::u16string quoted(const std::u16string& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) {
        return argument;
    }
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t ch : argument) {
        if (ch == u'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

std::u16string ownLine() {
    std::string bytes;
    const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char chunk[4096];
        for (ssize_t count; (count = ::read(file, chunk, sizeof chunk)) > 0;) {
            bytes.append(chunk, static_cast<std::size_t>(count));
        }
        ::close(file);
    }
    std::u16string line;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        if (!line.empty()) {
            line += u' ';
        }
        line += quoted(widened(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return line;
}

} // namespace

LPCWSTR GetCommandLineW() noexcept {
    const std::lock_guard<std::mutex> hold(lineLock());
    try {
        std::u16string line = setLine() ? *setLine() : ownLine();
        if (line != answeredLine()) {
            answeredLine() = std::move(line);
        }
    } catch (...) {
        // An exhausted memory keeps the line answered before.
    }
    return answeredLine().c_str();
}

} // namespace win

namespace win::machine {

void setCommandLine(std::optional<std::u16string> commandLine) {
    const std::lock_guard<std::mutex> hold(lineLock());
    setLine() = std::move(commandLine);
}

} // namespace win::machine
