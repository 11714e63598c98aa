// The default-printer refresh for every interactive user: the explorer.exe
// walk of the user token searches, each user's context borrowed on the
// calling thread for the two settings.
#include "system/processes/XProcess.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Module.h"
#include "printing/Printer.h"
#include "system/processes/ExplorerProcesses.h"
#include "system/security/SetThreadTokenWrapper.h"

#include <cstdint>

namespace {

// The spooler's set-default-printer function, which winspool.drv exports by
// ordinal 204 only.
using SetDefaultPrinterFunction = win::BOOL(win::LPCWSTR printerName) noexcept;
constexpr std::uintptr_t kSetDefaultPrinterOrdinal = 204;

// Looked up once: the spooler's client library stays loaded for good.
SetDefaultPrinterFunction* importedSetDefaultPrinter() noexcept {
    static SetDefaultPrinterFunction* const setDefault = win::procAs<SetDefaultPrinterFunction>(
        win::GetProcAddress(win::LoadLibraryW(u"winspool.drv"),
                            reinterpret_cast<win::LPCSTR>(kSetDefaultPrinterOrdinal)));
    return setDefault;
}

bool isUsableToken(win::HANDLE token) noexcept {
    return token != nullptr && token != win::INVALID_HANDLE_VALUE;
}

// In the context of token's user (or the thread's own, when the thread
// already impersonates someone), passes the default through builtInPrinter
// and back when it is target. True when it was.
bool refreshForUserOf(win::HANDLE token, const CXString& target, const CXString& builtInPrinter,
                      SetDefaultPrinterFunction* setDefault) {
    SetThreadTokenWrapper impersonation;
    if (isUsableToken(token)) {
        impersonation.DuplicateAndApplyImpersonationToken(token);
    }
    const CXString current = Printer::GetDefaultPrinterName();
    if (current.GetLength() != target.GetLength() || current.Compare(target) != 0) {
        return false;
    }
    // Their outcomes are not consulted: a failed refresh still counts, as the
    // user's default did match.
    if (setDefault != nullptr) {
        setDefault(builtInPrinter);
        setDefault(target);
    }
    return true;
}

} // namespace

extern "C" win::DWORD
ForceUpdateofDefaultPrinterForAllInteractiveUsers(const win::WCHAR* printerName) noexcept {
    try {
        const CXString builtInPrinter = Printer::GetNameOfABuiltInMicrosoftPrinter();
        if (builtInPrinter.IsEmpty()) {
            return 0;
        }
        const CXString target(printerName != nullptr ? printerName : u"");
        SetDefaultPrinterFunction* const setDefault = importedSetDefaultPrinter();
        win::DWORD refreshed = 0;
        ExplorerProcesses::forEach([&](win::HANDLE token) {
            bool matched = false;
            try {
                matched = refreshForUserOf(token, target, builtInPrinter, setDefault);
            } catch (...) {
                // This user's context could not be read: not counted.
            }
            if (isUsableToken(token)) {
                win::CloseHandle(token);
            }
            refreshed += matched ? 1 : 0;
            return false;
        });
        return refreshed;
    } catch (...) {
        return 0;
    }
}
