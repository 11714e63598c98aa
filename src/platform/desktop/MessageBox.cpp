#include "platform/desktop/MessageBox.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/CodePage.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace win {
namespace {

std::string toUtf8(LPCWSTR text) {
    if (text == nullptr || *text == u'\0') {
        return {};
    }
    // Lenient conversion: an unpaired surrogate becomes U+FFFD rather than
    // losing the whole text from the log.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), needed, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(needed - 1));
    return bytes;
}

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

std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// Every line of the text behind a "| " bar, so a record's end stays visible
// whatever the text holds.
void appendQuoted(std::string& record, std::string_view text) {
    std::size_t start = 0;
    while (true) {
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

std::string describeBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                        const HeadlessDesktop::Answer& answer) {
    char header[160];
    std::snprintf(header, sizeof header, "=== MessageBox %s pid %d tid %d%s\n",
                  utcTimestamp().c_str(), static_cast<int>(::getpid()),
                  static_cast<int>(::gettid()), owner != nullptr ? " (owned)" : "");
    char typeLine[64];
    std::snprintf(typeLine, sizeof typeLine, "Type: 0x%08x (default button: %s)\n", type,
                  answerName(HeadlessDesktop::defaultAnswerFor(type)).data());
    char answerLine[96];
    std::snprintf(answerLine, sizeof answerLine, "Answer: %d (%s, %s)\n", answer.value,
                  answerName(answer.value).data(), answer.scripted ? "scripted" : "default button");
    std::string record = header;
    record += "Caption: " + caption + "\n";
    record += typeLine;
    record += "Text:\n";
    appendQuoted(record, text);
    record += answerLine;
    return record;
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (machine::failsByInjection(machine::FaultPoint::MessageBoxW)) {
        return 0;
    }
    if ((type & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    const HeadlessDesktop::Answer answer = HeadlessDesktop::answerFor(type);
    const DWORD lastError = GetLastError();
    try {
        const std::string captionText = caption != nullptr ? toUtf8(caption) : "Error";
        HeadlessDesktop::appendToLog(describeBox(owner, toUtf8(text), captionText, type, answer));
    } catch (...) {
        // Out of memory while describing the box: the answer stands without a record.
    }
    // Describing the box is not the caller's business: its last-error value stays.
    SetLastError(lastError);
    return answer.value;
}

} // namespace win
