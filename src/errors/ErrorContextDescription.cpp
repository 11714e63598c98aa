/*
 * Builds the report text piece by piece: the longer description starts with the location from
 * describeContext and adds its optional lines only when their texts are not empty.
 */
#include "errors/ErrorContextDescription.h"

#include "errors/LastErrorPreserver.h"

namespace ErrorContextDescription {

std::string describeContext(const DebugContextCopy& context) {
    LastErrorPreserver keep;
    return "From: " + context.file() + "\n" + context.function() + "()." +
           std::to_string(context.line()) + "\n";
}

std::string describeErrorContextAndMessage(const DebugContextCopy& context, win::DWORD lastError,
                                           const std::string& whileText, std::string&& extra,
                                           std::string&& message) {
    // Declared before text, so it ends after it and undoes changes the string work makes to the
    // thread's last-error value. The value printed is the lastError argument, not the thread's
    // current one.
    LastErrorPreserver keep;
    std::string text = describeContext(context) + "\n";
    text += "Last err (might be unrelated): " + std::to_string(lastError) + "\n";
    if (!whileText.empty()) {
        text += "While:\t" + whileText + "\n";
    }
    text += "Execution context:\t<unavailable>\n";
    if (!extra.empty() || !message.empty()) {
        text += "\nMessage>";
        if (!extra.empty()) {
            text += " " + extra;
        }
        if (!message.empty()) {
            text += " " + message;
        }
    }
    return text;
}

} // namespace ErrorContextDescription
