// Formats the message of a throw site with the library's format engine. Never
// throws for a bad format or argument (the message is then the engine's
// failure text) and keeps the thread's last-error value.
#pragma once

#include "text/format/InternalKelvoCP.h"

#include <string>

namespace KelvoThrowDetail {

template <class... Args>
std::string formatThrowMessage(const char* format, const Args&... args) {
    return InternalKelvoCP::formatToCPStringKeepingLastError(format, args...).utf8StdString();
}

} // namespace KelvoThrowDetail
