/*
 * Answers a message box at once and writes a record of it to the desktop log. MessageBoxW refuses
 * bad button bits, takes the answer from HeadlessDesktop and only then has describeMessageBox
 * format the caption, type, text and answer. A failure while describing or logging changes neither
 * the answer nor the caller's last error.
 */
#include "platform/desktop/MessageBox.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace win {
namespace {

std::string toUtf8(LPCWSTR text) {
    return text != nullptr ? HeadlessDesktop::toUtf8(text) : std::string();
}

// Each name is a string literal and so ends in a zero; the %s conversions in describeMessageBox
// depend on that when they are given data().
std::string_view answerName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDTRYAGAIN:
        return "Try Again";
    case IDCONTINUE:
        return "Continue";
    case 0:
        return "no box could be shown";
    default:
        return "not a button";
    }
}

} // namespace

std::string describeMessageBox(std::string_view kind, std::string_view headerEnding,
                               const std::string& text, const std::string& caption, UINT type,
                               const HeadlessDesktop::Answer& answer) {
    const std::string header = HeadlessDesktop::recordHeader(kind, headerEnding);
    char typeLine[64];
    // The name here is that of the default button even if the script chose another; type
    // 0x00000104 is shown with "No".
    std::snprintf(typeLine, sizeof typeLine, "Type: 0x%08x (default button: %s)\n", type,
                  answerName(HeadlessDesktop::defaultAnswerFor(type)).data());
    char answerLine[96];
    std::snprintf(answerLine, sizeof answerLine, "Answer: %d (%s, %s)\n", answer.value,
                  answerName(answer.value).data(), answer.scripted ? "scripted" : "default button");
    std::string record = header;
    record += "Caption: " + caption + "\n";
    record += typeLine;
    record += "Text:\n";
    HeadlessDesktop::appendQuoted(record, text);
    record += answerLine;
    return record;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (machine::failsByInjection(machine::FaultPoint::MessageBoxW)) {
        return 0;
    }
    // Checked before answerFor, so a refused box does not use up a scripted answer. Type 0x107 has
    // button bits 7, above 6, and is refused.
    if ((type & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    const HeadlessDesktop::Answer answer = HeadlessDesktop::answerFor(type);
    // Read after the answer is settled and put back at the end, since converting and logging may
    // change it.
    const DWORD lastError = GetLastError();
    try {
        const std::string captionText = caption != nullptr ? toUtf8(caption) : "Error";
        HeadlessDesktop::appendToLog(describeMessageBox("MessageBox",
                                                        owner != nullptr ? " (owned)\n" : "\n",
                                                        toUtf8(text), captionText, type, answer));
    } catch (...) {
        // Out of memory while describing the box: the answer stands without a record.
    }
    // Describing the box is not the caller's business: its last-error value stays.
    SetLastError(lastError);
    return answer.value;
}

} // namespace win
