#include "text/format/SafeFormatWorker.h"

#include "errors/CPException.h"
#include "errors/DebugUtilities.h"
#include "errors/LastErrorPreserver.h"
#include "text/format/ReadableTypeName.h"

#include <new>
#include <string>
#include <typeinfo>

namespace InternalKelvoCP {

namespace {

struct FailureDescription {
    std::string name;
    std::string details;
};

// Rows tried in order, so a CPException, which is also a std::exception, is
// described as a CPException.
FailureDescription describeCurrentException() {
    try {
        throw;
    } catch (const CPException& e) {
        return {readableTypeName(typeid(e)), e.getLogString()};
    } catch (const std::bad_alloc&) {
        // The class thrown may derive from std::bad_alloc; its own text is not read.
        return {readableTypeName(typeid(std::bad_alloc)), "bad allocation"};
    } catch (const std::exception& e) {
        const char* what = e.what();
        return {readableTypeName(typeid(e)), what != nullptr ? what : "<none>"};
    } catch (...) {
        return {"<unknown>", "<none>"};
    }
}

std::string failureText(const FailureDescription& failure, const char* format) {
    std::string text = "Caught " + failure.name;
    if (format != nullptr) {
        text += ": Issue with arguments or this format string: '";
        text += format;
        text += "'.\n\n";
    } else {
        text += ": A null format string was supplied!\n\n";
    }
    text += failure.details;
    return text;
}

} // namespace

void appendFailureTextForCurrentException(FormatBuffer& buffer, const char* format) {
    const LastErrorPreserver lastError; // the report may set it
    const std::string text = failureText(describeCurrentException(), format);
    buffer.append(text);
    DebugUtilities::reportErrorForLowLevelUtilities(text, std::string("SafeFormatWorker() Error"));
}

} // namespace InternalKelvoCP
