// The reporting hooks of CPException: the text of what() and the throw notice.
#include "errors/CPException.h"

#include "platform/LastError.h"

std::string CPException::buildWhatText() const {
    return getExceptionType() + ": " + getExceptionMessage();
}

bool CPException::allowForExceptionDebug(const char*, const std::string&,
                                         win::DWORD savedLastError, DebugContextReference&&) {
    win::SetLastError(savedLastError);
    return false;
}

void CPException::SafeDebugBreak() noexcept {}
