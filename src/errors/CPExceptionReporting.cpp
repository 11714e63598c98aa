// The reporting hooks of CPException: the text of what(), the description of a
// caught exception and the entry points to the exception facility.
#include "errors/CPException.h"

#include "errors/ErrorContextDescription.h"
#include "errors/ExceptionFacility.h"
#include "errors/LastErrorPreserver.h"
#include "platform/LastError.h"
#include "text/format/ReadableTypeName.h"

#include <new>
#include <typeinfo>

std::string CPException::buildWhatText() const {
    return getExceptionType() + ": " + getExceptionMessage();
}

bool CPException::allowForExceptionDebug(const char* className, const std::string& message,
                                         win::DWORD savedLastError,
                                         DebugContextReference&& location) {
    return gGlobalExceptionFacility.allowForExceptionDebug(className, message, savedLastError,
                                                           std::move(location));
}

void CPException::reportAndProcessCaughtException(const std::exception& caught,
                                                  DebugContextReference&& location,
                                                  const std::string& whileText) {
    gGlobalExceptionFacility.reportAndProcessCaughtException(caught, std::move(location),
                                                             whileText);
}

void CPException::reportAndProcessUnknownCaughtException(DebugContextReference&& location,
                                                         const std::string& whileText) {
    gGlobalExceptionFacility.reportAndProcessUnknownCaughtException(std::move(location), whileText);
}

// Each step that may fail falls back to the next: a CPException describes its
// throw site, another exception its what() text, and when neither gives
// anything a fixed sentence ends the description.
std::string CPException::getExceptionDescription(const std::exception& caught) {
    LastErrorPreserver keep;
    if (dynamic_cast<const std::bad_alloc*>(&caught) != nullptr) {
        return "Object of std::bad_alloc. Out of memory!";
    }
    std::string description = "Object of std::exception";
    try {
        description = "Object of " + InternalKelvoCP::readableTypeName(typeid(caught));
    } catch (...) {
    }
    if (const auto* cpException = dynamic_cast<const CPException*>(&caught)) {
        try {
            description +=
                " thrown from:\n\n" +
                ErrorContextDescription::describeErrorContextAndMessage(
                    cpException->getExceptionDebugContext(), cpException->getLastErrorValue(),
                    std::string(), std::string(), std::string(cpException->getExceptionMessage()));
            return description;
        } catch (...) {
        }
    }
    try {
        const char* text = caught.what();
        if (text != nullptr && *text != '\0') {
            description += "\n\n\t" + std::string(text);
            return description;
        }
    } catch (...) {
    }
    description += "\n\n\tNo additional information available.";
    return description;
}

void CPException::SafeDebugBreak() noexcept {}
