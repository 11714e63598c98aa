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
};

} // namespace win
