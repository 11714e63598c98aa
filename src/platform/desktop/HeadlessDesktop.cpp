#include "platform/desktop/HeadlessDesktop.h"

#include "platform/desktop/MessageBox.h"
#include "platform/machine/DesktopScript.h"
#include "platform/machine/MachineFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

namespace win {
namespace {

// The buttons of each button type, left to right.
std::span<const int> buttonsOf(UINT type) {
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
    default:
        return ok;
    }
}

void writeWhole(int fd, const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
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
    if (machine::takeScriptedDesktopAnswer(scripted)) {
        return {scripted, true};
    }
    return {defaultAnswerFor(type), false};
}

int HeadlessDesktop::defaultAnswerFor(UINT type) noexcept {
    const std::span<const int> buttons = buttonsOf(type);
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

} // namespace win
