#include "hosting/LowLevelUtilities.h"

#include "hosting/ThreadIdText.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessThreads.h"
#include "text/CPStringUtils.h"

#include <cstring>

namespace LowLevelUtilities {

namespace {
// Each thread's id and its text, empty until the thread first asks.
thread_local ThreadIdText tThreadIdText;

// The size of the module-name buffer; a longer name is cut to it.
constexpr win::DWORD kModuleNameBufferSize = 2048;
} // namespace

// An empty text is built again at each call, so a thread whose id does not
// fit keeps the empty text.
const char* getThisThreadIdAsStringPlusDelimiter() {
    if (tThreadIdText.empty()) {
        tThreadIdText.build(win::GetCurrentThreadId());
    }
    return tThreadIdText.text();
}

std::string getCurrentProcessNameForLowLevelUtilities() {
    std::u16string moduleName(kModuleNameBufferSize, u'\0');
    const win::DWORD length =
        win::GetModuleFileNameW(nullptr, moduleName.data(), kModuleNameBufferSize);
    moduleName.resize(length < kModuleNameBufferSize ? length : kModuleNameBufferSize - 1);
    return getProcessNameFromFullPathForLowLevelUtilities(
        CPStringUtils::narrowToStdStringForLowLevelUtilities(moduleName));
}

std::string getProcessNameFromFullPathForLowLevelUtilities(const std::string& fullPath) {
    std::string name = getFileNameStartFromAsciiFullPathForLowLevelUtilities(fullPath.c_str());
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    return CPStringUtils::tolower_ForLowLevelUtilities(name);
}

std::uint32_t getCurrentProcessIdForLowLevelUtilities() {
    return win::GetCurrentProcessId();
}

const char* getFileNameStartFromAsciiFullPathForLowLevelUtilities(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* lastBackslash = std::strrchr(path, '\\');
    return lastBackslash != nullptr ? lastBackslash + 1 : path;
}

} // namespace LowLevelUtilities
