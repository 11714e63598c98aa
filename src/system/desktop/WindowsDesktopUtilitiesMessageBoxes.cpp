// The message boxes that cannot hang a process without a visible desktop,
// the test for such a process, and the prompt to attach a debugger.
#include "system/desktop/WindowsDesktopUtilities.h"

#include "platform/desktop/MessageBox.h"
#include "platform/desktop/SessionMessages.h"
#include "platform/desktop/WindowStations.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/Sessions.h"
#include "system/desktop/WinUtilities.h"
#include "system/registry/RegistryKey.h"
#include "text/CPStringUtils.h"
#include "text/format/SafeFormatWorker.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr win::UINT kNoDesktopStyle = win::MB_SERVICE_NOTIFICATION | win::MB_SETFOREGROUND;
constexpr std::u16string_view kServiceNotification = u" (MB_SERVICE_NOTIFICATION)";
constexpr win::DWORD kLongestSentText = 4095;
constexpr std::u16string_view kWrongSessionWarning =
    u"\n\nWARNING: This message may have been displayed in the wrong user session because "
    u"multiple active sessions were found, and this code does not have the context information "
    u"needed to determine which session initiated the call into the print driver.";

// Puts the thread's last-error value back on every path.
class SavedLastError {
public:
    // Declare it before anything that may call the system: locals are destroyed in reverse order,
    // so the value is then restored last.
    SavedLastError() noexcept : saved_(win::GetLastError()) {}
    ~SavedLastError() { win::SetLastError(saved_); }
    // A copy would restore the value a second time, at a moment nobody chose.
    SavedLastError(const SavedLastError&) = delete;
    SavedLastError& operator=(const SavedLastError&) = delete;

private:
    win::DWORD saved_;
};

// The text after the last backslash of the executable's path.
std::u16string executableFileName() {
    // Null selects the executable, not this library. "C:\Apps\tool.exe" gives "tool.exe", and a
    // path without a backslash is returned whole.
    const std::u16string path = WinUtilities::getModuleName(nullptr);
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Checks for version 6.0 or later. The fields left at zero make the minimum 6.0 without a service
// pack, so 6.1 passes and 5.2 does not.
bool isVistaOrLater() noexcept {
    win::OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 6;
    const win::DWORD fields = win::VER_MAJORVERSION | win::VER_MINORVERSION |
                              win::VER_SERVICEPACKMAJOR | win::VER_SERVICEPACKMINOR;
    win::ULONGLONG conditions = 0;
    for (const win::DWORD field : {win::VER_MAJORVERSION, win::VER_MINORVERSION,
                                   win::VER_SERVICEPACKMAJOR, win::VER_SERVICEPACKMINOR}) {
        // Each field tested needs its own condition in the mask, so the result of one call is fed
        // into the next.
        conditions = win::VerSetConditionMask(conditions, field, win::VER_GREATER_EQUAL);
    }
    return win::VerifyVersionInfoW(&wanted, fields, conditions) != win::FALSE;
}

std::u16string withServiceNotification(const std::u16string& caption) {
    return caption + std::u16string(kServiceNotification);
}

// Steps 7 and 8: the send to the session, a local box in an interactive
// process, and one more send of a long text cut to 4095 bytes. Nothing when
// no answer came (the last resort follows).
std::optional<int> sendToSession(win::DWORD session, win::HWND owner, std::u16string& text,
                                 std::u16string& caption, win::UINT type, bool nonInteractive) {
    // The session call counts bytes, not characters: a text of 10 UTF-16 units is passed as 20.
    auto textBytes = static_cast<win::DWORD>(text.size() * sizeof(win::WCHAR));
    const auto captionBytes = static_cast<win::DWORD>(caption.size() * sizeof(win::WCHAR));
    // Runs at most twice: once with the full length and, for a long text only, once with the
    // shortened one.
    for (bool cut = false;; cut = true) {
        win::DWORD response = 0;
        // A timeout of 0 together with the final TRUE waits without limit until the user answers,
        // and response then holds the ID of the button.
        if (win::WTSSendMessageW(win::WTS_CURRENT_SERVER_HANDLE, session, caption.data(),
                                 captionBytes, text.data(), textBytes, type, 0, &response,
                                 win::TRUE)) {
            return static_cast<int>(response);
        }
        // A local box in a non-interactive process might be seen by nobody and block for good, so
        // it is tried only when the process has a visible desktop.
        if (!nonInteractive) {
            const int local = win::MessageBoxW(owner, text.c_str(),
                                               withServiceNotification(caption).c_str(), type);
            // MessageBoxW returns 0 when it could not show the box; any other value is the user's
            // answer.
            if (local != 0) {
                return local;
            }
        }
        // A text of 1000 characters takes 2000 bytes, so one failed send ends the attempt; 3000
        // characters take 6000 bytes and earn a second, shortened send.
        if (cut || textBytes <= kLongestSentText) {
            return std::nullopt;
        }
        // Only the length passed on shrinks. The string itself stays whole, so local boxes still
        // show all of it.
        textBytes = kLongestSentText;
    }
}

} // namespace

std::u16string WindowsDesktopUtilities::decorateCaption(const std::u16string& caption,
                                                        win::DWORD processId,
                                                        const std::u16string& executable,
                                                        ProcessKind kind) {
    // The process id appears in decimal and in hexadecimal: id 4660 of tool.exe with the caption
    // "Title" gives "Title (4660|0x1234: Process: tool.exe)".
    const char* pattern = "%s (%ld|0x%lx: Process: %s)";
    if (kind == ProcessKind::NonInteractive) {
        pattern = "%s (%ld|0x%lx: Non-Interactive Process: %s)";
    } else if (kind == ProcessKind::Managed) {
        pattern = "%s (%ld|0x%lx: Process with managed code: %s)";
    }
    const std::string narrowCaption = CPStringUtils::narrowToStdString(caption);
    const std::string narrowExecutable = CPStringUtils::narrowToStdString(executable);
    InternalKelvoCP::FormatStringBuffer<1024> formatted;
    InternalKelvoCP::SafeFormatWorker(formatted, pattern, narrowCaption.c_str(),
                                      static_cast<win::LONG>(processId), processId,
                                      narrowExecutable.c_str());
    return CPStringUtils::widenTo_wstringForLowLevelUtilities(std::string(formatted.getText()));
}

int WindowsDesktopUtilities::noHangDebugMessageBox(win::HWND owner, const std::u16string& text,
                                                   const std::u16string& caption, unsigned int type,
                                                   bool decorate, bool unused) {
    // Comes first, so that it covers every system call below, whichever return is taken.
    const SavedLastError savedLastError;
    const bool nonInteractive = mayBeANonInteractiveProcess(0, unused);
    // Only asks whether the .NET runtime's entry library is already loaded; GetModuleHandleW does
    // not load it.
    const bool managed = win::GetModuleHandleW(u"mscoree.dll") != nullptr;
    std::u16string shownText = text;
    std::u16string shownCaption = caption;
    if (decorate) {
        // Non-interactive outranks managed, so a process that is both is labelled non-interactive.
        const ProcessKind kind = nonInteractive ? ProcessKind::NonInteractive
                                 : managed      ? ProcessKind::Managed
                                                : ProcessKind::Ordinary;
        shownCaption =
            decorateCaption(caption, win::GetCurrentProcessId(), executableFileName(), kind);
        // MB_SERVICE_NOTIFICATION requires a null owner, so the style and the owner must change
        // together. Without decoration the caller's own values stay in force.
        if (kind != ProcessKind::Ordinary) {
            type |= kNoDesktopStyle;
            owner = nullptr;
        }
    }
    win::WTS_SESSION_INFOW* sessions = nullptr;
    win::DWORD count = 0;
    // When the sessions cannot be listed, control drops to the local box at the end.
    if (win::WTSEnumerateSessionsW(win::WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
        const win::WTS_SESSION_INFOW* firstActive = nullptr;
        win::DWORD active = 0;
        for (win::DWORD i = 0; i < count; ++i) {
            if (sessions[i].State == win::WTSActive) {
                // Keeps the first active session but goes on counting, because the warning depends
                // on the total. With sessions 1 and 3 active, the box goes to session 1 and
                // carries the warning.
                firstActive = firstActive != nullptr ? firstActive : &sessions[i];
                ++active;
            }
        }
        // The id is copied out because firstActive points into the array that the next call frees.
        const win::DWORD session = firstActive != nullptr ? firstActive->SessionId : 0;
        win::WTSFreeMemory(sessions);
        if (active > 1) {
            shownText += kWrongSessionWarning;
        }
        if (active > 0) {
            const std::optional<int> answer =
                sendToSession(session, owner, shownText, shownCaption, type, nonInteractive);
            if (answer) {
                return *answer;
            }
        }
    }
    // The last resort, reached when the sessions could not be listed, none was active or no send
    // brought an answer. If this box fails too, the caller receives 0.
    return win::MessageBoxW(owner, shownText.c_str(), withServiceNotification(shownCaption).c_str(),
                            type);
}

int WindowsDesktopUtilities::noHangDebugMessageBox(win::HWND owner, const std::string& text,
                                                   const std::string& caption, unsigned int type,
                                                   bool decorate, bool unused) {
    return noHangDebugMessageBox(owner, CPStringUtils::widenTo_wstringForLowLevelUtilities(text),
                                 CPStringUtils::widenTo_wstringForLowLevelUtilities(caption), type,
                                 decorate, unused);
}

int WindowsDesktopUtilities::noHangDebugMessageBox(win::HWND owner, const char* text,
                                                   const char* caption, unsigned int type,
                                                   bool decorate, bool unused) {
    // The explicit std::string arguments select the UTF-8 string overload; passing the pointers on
    // would call this same function again without end.
    return noHangDebugMessageBox(owner, std::string(text != nullptr ? text : ""),
                                 std::string(caption != nullptr ? caption : ""), type, decorate,
                                 unused);
}

bool WindowsDesktopUtilities::mayBeANonInteractiveProcess(unsigned long processId, bool) {
    win::DWORD session = 0;
    const win::DWORD process =
        processId == 0 ? win::GetCurrentProcessId() : static_cast<win::DWORD>(processId);
    const bool known = win::ProcessIdToSessionId(process, &session) != win::FALSE;
    // Session 0 is set apart for services only from Vista on. On earlier systems a logged-on user
    // could work in it, so there the window station alone decides.
    if (isVistaOrLater() && (!known || session == 0)) {
        return true;
    }
    // This handle is borrowed from the process and must not be closed.
    const win::HWINSTA station = win::GetProcessWindowStation();
    if (station == nullptr) {
        return true;
    }
    win::DWORD needed = 0;
    // Passing no buffer only asks for the size, so the call's failure is expected and needed is
    // what counts.
    win::GetUserObjectInformationW(station, win::UOI_FLAGS, nullptr, 0, &needed);
    // A station that cannot say how large its flags are is taken as not
    // visible, rather than thrown for: this runs inside the throw sequence.
    if (needed == 0) {
        return true;
    }
    std::vector<unsigned char> bytes(needed);
    // needed is not 0 here, so the vector has the first byte that getUint8PtrFromVector demands. A
    // block shorter than the structure is refused, since the copy below reads its full size.
    if (!win::GetUserObjectInformationW(station, win::UOI_FLAGS, getUint8PtrFromVector(bytes),
                                        needed, &needed) ||
        bytes.size() < sizeof(win::USEROBJECTFLAGS)) {
        return true;
    }
    win::USEROBJECTFLAGS flags{};
    // Copying avoids reading the structure through a pointer to plain bytes.
    std::memcpy(&flags, bytes.data(), sizeof flags);
    return (flags.dwFlags & win::WSF_VISIBLE) == 0;
}

void WindowsDesktopUtilities::PromptToAttachDebugger() {
    const SavedLastError savedLastError;
    const std::u16string fileName = executableFileName();
    // Only the last extension goes: "tool.v2.exe" looks for the value "tool.v2".
    const std::size_t dot = fileName.rfind(u'.');
    const std::u16string valueName =
        dot == std::u16string::npos ? fileName : fileName.substr(0, dot);
    // Stands when the key or the value is missing. Every text other than "always" has the same
    // effect.
    std::u16string answer = u"never";
    const RegistryKey machine(win::HKEY_LOCAL_MACHINE, false);
    RegistryKey key(nullptr, false);
    ByteBuffer data;
    // The value is read only once the key is open, so the order of the two conditions matters.
    if (RegistryKey::OpenRegistryKey(key, machine,
                                     CXString(u"Software\\Kelvo\\PrinterDriver\\V6.0\\"
                                              u"PromptToAttachDebugger"),
                                     win::KEY_READ) &&
        key.GetValue(CXString(valueName.c_str()), data, nullptr)) {
        // The registry data comes as bytes: "always" with its NUL takes 14, which makes 7 units.
        // An odd byte at the end is dropped by the division.
        answer.assign(data.size() / sizeof(win::WCHAR), u'\0');
        std::memcpy(answer.data(), data.data(), answer.size() * sizeof(win::WCHAR));
        // Registry strings usually carry their terminator. Left in, it would count towards the
        // length and make the comparison with "always" fail.
        if (!answer.empty() && answer.back() == u'\0') {
            answer.pop_back();
        }
    }
    // Lowers A to Z only, which is enough for this word and does not depend on the locale.
    for (char16_t& unit : answer) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
    }
    if (answer == u"always") {
        // The call blocks until OK is pressed, and that pause is the time in which a debugger can
        // be attached.
        noHangDebugMessageBox(nullptr, std::u16string(u"Attach debugger now, if desired."),
                              fileName, win::MB_TASKMODAL | win::MB_OK, true, false);
    }
}

// C linkage keeps the exported name free of C++ mangling, so it can be looked up by its plain
// name. The copies are std::u16string objects, which leads to the wide overload without any
// conversion.
extern "C" int NoHangDebugMessageBoxExported(win::HWND owner, const win::WCHAR* text,
                                             const win::WCHAR* caption, unsigned int type,
                                             bool decorateCaption) {
    const std::u16string textCopy(text);
    const std::u16string captionCopy(caption);
    return WindowsDesktopUtilities::noHangDebugMessageBox(owner, textCopy, captionCopy, type,
                                                          decorateCaption, false);
}
