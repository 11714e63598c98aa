/*
 * Caches, per message, where the file name begins in its source path.
 */
#include "logging/ILogMessage.h"

#include "hosting/LowLevelUtilities.h"

namespace KelvoLogging {

ILogMessage::~ILogMessage() = default;

const char* ILogMessage::getFileNameStart() const noexcept {
    const char* start = fileNameStart_.load(std::memory_order_relaxed);
    if (start == nullptr) {
        const char* path = getFileName();
        // A null path gives an empty string, so a null cache still means not looked up yet.
        start =
            path == nullptr
                ? ""
                : LowLevelUtilities::getFileNameStartFromAsciiFullPathForLowLevelUtilities(path);
        fileNameStart_.store(start, std::memory_order_relaxed);
    }
    return start;
}

} // namespace KelvoLogging
