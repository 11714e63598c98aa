// The policy and the log of the stand-in's headless desktop. Every message box
// first takes the oldest scripted answer, if a test has scripted any through
// the control interface (win::machine::scriptDesktopAnswers,
// platform/machine/DesktopScript.h), and otherwise its default button (what
// Enter would choose). What a box would
// have shown, and the answer it gave, is appended to "desktop.log" in the
// machine folder, one record per box, so tests and users can read it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace win {

class KELVO_API HeadlessDesktop {
public:
    static std::filesystem::path logPath();

    // The answer of a box of the given type, and whether it came from the script.
    struct Answer {
        int value;
        bool scripted;
    };
    static Answer answerFor(UINT type);
    // The default button's answer of a box of the given type (the first button
    // when the default-button bits name one the box does not have).
    static int defaultAnswerFor(UINT type) noexcept;
    // Appends one record to the log in a single write. A log that cannot be
    // written is skipped: the desktop never fails or blocks because of it.
    static void appendToLog(const std::string& record) noexcept;

    // The first line of a record: "=== <kind> <UTC time> pid <pid> tid <tid>"
    // and the given ending (a newline included).
    static std::string recordHeader(std::string_view kind, std::string_view ending);
    // Every line of text behind a "| " bar, so a record's end stays visible
    // whatever the text holds.
    static void appendQuoted(std::string& record, std::string_view text);
    // UTF-8 of wide text, an unpaired surrogate as U+FFFD.
    static std::string toUtf8(std::u16string_view text);
};

// The record of a box: its header line ("=== <kind> ..." and the ending), the
// caption, the type, the text and the answer.
std::string describeMessageBox(std::string_view kind, std::string_view headerEnding,
                               const std::string& text, const std::string& caption, UINT type,
                               const HeadlessDesktop::Answer& answer);

} // namespace win
