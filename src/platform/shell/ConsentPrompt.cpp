/*
 * Asks the headless desktop for the answer to a Yes/No box and writes the box with that answer to
 * the desktop log. The answer is fetched before the record is built because the record contains
 * it, and a refusal is logged just as a consent is.
 */
#include "platform/shell/ConsentPrompt.h"

#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageBox.h"

#include <string>

namespace win {
namespace {

// Used both to choose the answer and to describe the box, so the two cannot disagree;
// MB_DEFBUTTON1 makes Yes the default.
constexpr UINT kPromptType = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1 | MB_SYSTEMMODAL;

std::string promptText(std::u16string_view program, std::u16string_view parameters) {
    std::string text = "Do you want to allow this app to make changes to your device?\n";
    text += "Program: " + HeadlessDesktop::toUtf8(program) + "\n";
    text += "Parameters: " + HeadlessDesktop::toUtf8(parameters) + "\n";
    // Said in the record so no reader takes a consent for an elevation.
    text += "(The program runs as the calling user: this machine does not elevate.)";
    return text;
}

} // namespace

bool ConsentPrompt::ask(HWND owner, std::u16string_view program, std::u16string_view parameters) {
    const HeadlessDesktop::Answer answer = HeadlessDesktop::answerFor(kPromptType);
    HeadlessDesktop::appendToLog(describeMessageBox(
        "Consent", owner != nullptr ? " (owned)\n" : "\n", promptText(program, parameters),
        "User Account Control", kPromptType, answer));
    // Any answer other than IDYES counts as a refusal.
    return answer.value == IDYES;
}

} // namespace win
