/*
 * Finds the running explorer.exe processes and hands their tokens to a visitor one at a time.
 * forEach takes one snapshot of the process ids, and explorerTokenOf turns each id into a token or
 * null. Processes that start during the walk are not seen.
 */
#include "system/processes/ExplorerProcesses.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/security/TokenFunctions.h"
#include "platform/text/WideCrt.h"

#include <array>

namespace {

constexpr std::size_t kMaxProcesses = 1024;
constexpr win::DWORD kNameLength = 260;

} // namespace

void ExplorerProcesses::forEach(const std::function<bool(win::HANDLE token)>& visit) {
    std::array<win::DWORD, kMaxProcesses> ids{};
    win::DWORD bytes = 0;
    if (win::K32EnumProcesses(ids.data(), static_cast<win::DWORD>(sizeof ids), &bytes) ==
        win::FALSE) {
        return;
    }
    // The call reports bytes written, not entries: 1200 bytes are 300 ids.
    const std::size_t count = bytes / sizeof(win::DWORD);
    for (std::size_t i = 0; i < count; ++i) {
        const win::HANDLE token = explorerTokenOf(ids[i]);
        if (token != nullptr && visit(token)) {
            return;
        }
    }
}

win::HANDLE ExplorerProcesses::explorerTokenOf(win::DWORD processId) {
    const win::HANDLE process = win::OpenProcess(
        win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, win::FALSE, processId);
    // A process may have ended since the listing or may refuse access; it is skipped and the walk
    // goes on.
    if (process == nullptr) {
        return nullptr;
    }
    win::WCHAR name[kNameLength] = {};
    win::HANDLE token = nullptr;
    // The null module asks for the process's own executable. The tests run in this order so that a
    // token is opened only after the name matches.
    if (win::K32GetModuleBaseNameW(process, nullptr, name, kNameLength) != 0 &&
        win::_wcsicmp(name, u"explorer.exe") == 0 &&
        win::OpenProcessToken(process, win::TOKEN_DUPLICATE | win::TOKEN_QUERY, &token) ==
            win::FALSE) {
        token = nullptr;
    }
    // The token has its own handle and stays usable after this.
    win::CloseHandle(process);
    return token;
}
