/*
 * Chooses the answer of a message box from the script or from its type bits, and appends text
 * records to a log file in the machine folder. answerFor falls back on defaultAnswerFor, which
 * uses the default-button bits as an index into the box's button list. Callers build a record with
 * recordHeader, appendQuoted and toUtf8 and hand the finished string to appendToLog. Nothing is
 * kept here between calls; the script and the folder live behind the machine services.
 */
#include "platform/desktop/HeadlessDesktop.h"

#include "platform/desktop/MessageBox.h"
#include "platform/machine/DesktopScript.h"
#include "platform/machine/MachineFolder.h"
#include "platform/text/CodePage.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>

namespace win {
namespace {

// The buttons of each button type, left to right.
std::span<const int> buttonsOf(UINT type) {
    // The arrays are static because the returned span only points at them; an automatic array
    // would be gone once the function returns.
    static constexpr std::array<int, 1> ok{IDOK};
    static constexpr std::array<int, 2> okCancel{IDOK, IDCANCEL};
    static constexpr std::array<int, 3> abortRetryIgnore{IDABORT, IDRETRY, IDIGNORE};
    static constexpr std::array<int, 3> yesNoCancel{IDYES, IDNO, IDCANCEL};
    static constexpr std::array<int, 2> yesNo{IDYES, IDNO};
    static constexpr std::array<int, 2> retryCancel{IDRETRY, IDCANCEL};
    static constexpr std::array<int, 3> cancelTryContinue{IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return okCancel;
    case MB_ABORTRETRYIGNORE:
        return abortRetryIgnore;
    case MB_YESNOCANCEL:
        return yesNoCancel;
    case MB_YESNO:
        return yesNo;
    case MB_RETRYCANCEL:
        return retryCancel;
    case MB_CANCELTRYCONTINUE:
        return cancelTryContinue;
    // MB_OK lands here, and so does a button value the switch does not list, so the span always
    // holds at least one button and buttons[0] is valid.
    default:
        return ok;
    }
}

void writeWhole(int fd, const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other error drops the rest of the record.
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

std::filesystem::path HeadlessDesktop::logPath() {
    return MachineFolder::path() / "desktop.log";
}

HeadlessDesktop::Answer HeadlessDesktop::answerFor(UINT type) {
    int scripted = 0;
    // The scripted value is passed on as it is, without a check against the box's buttons, so it
    // can be 0 or an ID the box does not have.
    if (machine::takeScriptedDesktopAnswer(scripted)) {
        return {scripted, true};
    }
    return {defaultAnswerFor(type), false};
}

int HeadlessDesktop::defaultAnswerFor(UINT type) noexcept {
    const std::span<const int> buttons = buttonsOf(type);
    // For MB_YESNO with MB_DEFBUTTON2 (0x104) the index is 1, which is IDNO. With MB_DEFBUTTON3
    // (0x204) it is 2, past the two buttons, so the first one, IDYES, is used.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

void HeadlessDesktop::appendToLog(const std::string& record) noexcept {
    try {
        const std::filesystem::path file = MachineFolder::ensureExists() / "desktop.log";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        // One write per record: appends of several processes do not interleave.
        writeWhole(fd, record);
        ::close(fd);
    } catch (...) {
        // The log is a convenience; a box is answered whether or not it was written.
    }
}

std::string HeadlessDesktop::recordHeader(std::string_view kind, std::string_view ending) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[128];
    std::snprintf(text, sizeof text, " %04d-%02d-%02dT%02d:%02d:%02d.%03dZ pid %d tid %d",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<int>(millis),
                  static_cast<int>(::getpid()), static_cast<int>(::gettid()));
    std::string header = "=== ";
    header += kind;
    header += text;
    header += ending;
    return header;
}

void HeadlessDesktop::appendQuoted(std::string& record, std::string_view text) {
    std::size_t start = 0;
    while (true) {
        // A text of two lines gives two barred lines. An empty text, or the empty rest after a
        // final newline, still gives a bar of its own.
        const std::size_t end = text.find('\n', start);
        record += "| ";
        record += text.substr(start, end == std::string_view::npos ? end : end - start);
        record += '\n';
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

std::string HeadlessDesktop::toUtf8(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    // A view need not end in a zero, but the length of -1 passed below makes the conversion read
    // up to one, hence the terminated copy.
    const std::u16string terminated(text);
    // Lenient conversion: an unpaired surrogate becomes U+FFFD rather than
    // losing the whole text from the log.
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, terminated.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, terminated.c_str(), -1, bytes.data(), needed, nullptr, nullptr);
    // The size counts the terminating zero: "Hi" needs 3 bytes and is cut back to 2.
    bytes.resize(static_cast<std::size_t>(needed - 1));
    return bytes;
}

} // namespace win
