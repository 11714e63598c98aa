/*
 * Gives an open object a second handle by adding the same shared object to the handle table again.
 * The source is looked up first, then the copy is made, and the source is closed last if asked.
 * Both handles share the object's state, and closing one leaves the other valid.
 */
#include "platform/kernel/HandleDuplication.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

namespace win {
namespace {

// The table's lookup wants an exact kind, so the kinds from File to FileMapping are tried in turn.
// This depends on their order in HandleKind.
std::shared_ptr<HandleObject> kernelObjectOf(HANDLE handle) noexcept {
    const HandleTable& table = HandleTable::process();
    for (auto kind = static_cast<int>(HandleKind::File);
         kind <= static_cast<int>(HandleKind::FileMapping); ++kind) {
        if (auto object = table.find(handle, static_cast<HandleKind>(kind))) {
            return object;
        }
    }
    return nullptr;
}

} // namespace

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD options) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::DuplicateHandle)) {
        return FALSE;
    }
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() ||
        target == nullptr || (options & DUPLICATE_SAME_ACCESS) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<HandleObject> object = kernelObjectOf(source);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HANDLE copy = HandleTable::process().addAs<HANDLE>(std::move(object));
    if (copy == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Closing comes after the copy exists, so a failed duplication leaves the source handle open.
    if ((options & DUPLICATE_CLOSE_SOURCE) != 0) {
        CloseHandle(source);
    }
    *target = copy;
    return TRUE;
}

} // namespace win
