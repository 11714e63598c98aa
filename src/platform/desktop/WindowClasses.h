// Window classes of the headless desktop. A class belongs to the module that
// registered it and is found by its name in any letter case; the system's
// classes (dialogs "#32770", "Static", "Button" and the progress bar
// "msctls_progress32") are there for every module.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

#include <memory>

namespace win {

struct WindowClassRecord;

// The class's atom; 0 with ERROR_CLASS_ALREADY_EXISTS when the module has a
// class of that name, ERROR_INVALID_PARAMETER for a record of another size, a
// null procedure or name, or negative extra bytes.
KELVO_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept;
// The class of that name (or atom) of the module, else a system class; FALSE
// with ERROR_CLASS_DOES_NOT_EXIST. The record's cbSize is not checked, as on
// Windows; lpszClassName keeps the caller's pointer.
KELVO_API BOOL GetClassInfoExW(HINSTANCE module, LPCWSTR className, WNDCLASSEXW* info) noexcept;
// FALSE with ERROR_CLASS_DOES_NOT_EXIST for a class the module has not
// registered, ERROR_CLASS_HAS_WINDOWS while windows of it exist.
KELVO_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE module) noexcept;
// Copies the window's class name (cut to fit, NUL-terminated) and returns its
// length; 0 with ERROR_INVALID_WINDOW_HANDLE.
KELVO_API int GetClassNameW(HWND window, LPWSTR buffer, int bufferMax) noexcept;

class WindowClasses {
public:
    // The class a window of this name and module is made of: the module's own
    // class, a global class of any module, else a system class; null when none.
    // Under WindowTree's lock.
    static std::shared_ptr<WindowClassRecord> resolveLocked(LPCWSTR className, HINSTANCE module);
};

} // namespace win
