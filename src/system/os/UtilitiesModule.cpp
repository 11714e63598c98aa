/*
 * Finds the handle of the module that contains this code from the address of a constant inside it,
 * and keeps it after the first call.
 */
#include "system/os/UtilitiesModule.h"

#include "platform/kernel/Module.h"

namespace {

// Any address inside the library names it.
const char kAnchor = 0;

win::HINSTANCE lookUpOwnModule() noexcept {
    win::HMODULE module = nullptr;
    // The reference count stays unchanged, so no FreeLibrary is owed.
    win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<win::LPCWSTR>(&kAnchor), &module);
    return module;
}

} // namespace

win::HINSTANCE UtilitiesModule::handle() noexcept {
    static const win::HINSTANCE module = lookUpOwnModule();
    return module;
}
