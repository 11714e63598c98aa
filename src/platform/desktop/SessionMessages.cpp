/*
 * Checks a box sent to a session, finds the session in the session table, works out the answer and
 * logs the box. No time is spent waiting: the answer is settled before the call returns, and wait
 * only decides whether the caller gets to see it.
 */
#include "platform/desktop/SessionMessages.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/Sessions.h"

#include <algorithm>
#include <string>

namespace win {
namespace {

// Returns FALSE so that a check can set its error and leave in one statement.
BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// The units of a text counted in bytes, up to its first NUL.
std::u16string unitsOf(LPCWSTR text, DWORD bytes) {
    // Rounds down to whole units: 7 bytes give 3. The text needs no NUL, because the count is
    // tested before each unit is read.
    const std::size_t count = bytes / sizeof(WCHAR);
    std::size_t used = 0;
    while (used < count && text[used] != u'\0') {
        ++used;
    }
    return std::u16string(text, used);
}

} // namespace

BOOL WTSSendMessageW(HANDLE server, DWORD sessionId, LPWSTR title, DWORD titleLength,
                     LPWSTR message, DWORD messageLength, DWORD style, DWORD timeout,
                     DWORD* response, BOOL wait) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WTSSendMessageW)) {
        return FALSE;
    }
    if (server != WTS_CURRENT_SERVER_HANDLE) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // A null text is accepted with length 0 and logged as empty.
    if (response == nullptr || (title == nullptr && titleLength != 0) ||
        (message == nullptr && messageLength != 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::vector<SessionEntry> sessions = SessionTable::read();
        const auto session =
            std::find_if(sessions.begin(), sessions.end(),
                         [&](const SessionEntry& entry) { return entry.id == sessionId; });
        if (session == sessions.end()) {
            return fail(ERROR_CTX_WINSTATION_NOT_FOUND);
        }
        const bool seen = session->state == WTSActive;
        // The answer for a session that is not active; the scripted user is asked only when the
        // session is.
        HeadlessDesktop::Answer answer{static_cast<int>(IDTIMEOUT), false};
        if (seen) {
            answer = HeadlessDesktop::answerFor(style);
        }
        // Replaces the answer after it was worked out, so the log shows IDASYNC too, and an
        // inactive session also gives IDASYNC when the caller does not wait.
        if (!wait) {
            answer.value = static_cast<int>(IDASYNC);
        }
        (void)timeout; // the scripted user answers at once, before any time-out
        const std::string ending = " session " + std::to_string(sessionId) +
                                   (seen ? "\n" : " (not active: no one answers)\n");
        // Building and writing the log entry may change the last error, so it is put back and a
        // successful call leaves the caller's value alone. The response is written after that, so
        // a failure leaves it untouched.
        const DWORD lastError = GetLastError();
        HeadlessDesktop::appendToLog(describeMessageBox(
            "WTSSendMessage", ending,
            HeadlessDesktop::toUtf8(message != nullptr ? unitsOf(message, messageLength) : u""),
            HeadlessDesktop::toUtf8(title != nullptr ? unitsOf(title, titleLength) : u""), style,
            answer));
        SetLastError(lastError);
        *response = static_cast<DWORD>(answer.value);
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
