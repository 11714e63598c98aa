// Dialogs of the headless desktop, built from the extended dialog templates
// of a module's resources (DialogTemplate.h): the dialog window (class
// "#32770", or the template's class) with its controls as child windows, the
// dialog procedure behind the dialog manager (DefDlgProcW), and the modal
// loop of DialogBoxParamW, which runs on the calling thread until EndDialog.
// Dialog units become pixels by the desktop's dialog base units
// (platform/machine/DesktopControl.h; by default 6 by 13 pixels). When a
// dialog ends, what it showed and its result are appended to "desktop.log".
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

// Makes the dialog, sends WM_INITDIALOG with parameter, shows it when the
// template says WS_VISIBLE, runs its loop and returns what EndDialog was
// given. -1 when the template cannot be found (the resource's error) or read
// (ERROR_RESOURCE_DATA_NOT_FOUND), or the dialog cannot be made. The owner is
// disabled while the dialog runs. A WM_QUIT ends the loop, is posted again
// and gives 0, as on Windows.
KELVO_API INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner,
                                  DLGPROC procedure, LPARAM parameter) noexcept;
// Ends the dialog's loop with result. FALSE with ERROR_INVALID_WINDOW_HANDLE
// for a window that is no dialog.
KELVO_API BOOL EndDialog(HWND dialog, INT_PTR result) noexcept;
// The dialog manager: the dialog procedure first; what it leaves (answer 0)
// is done by default: WM_CLOSE posts WM_COMMAND IDCANCEL, the rest goes to
// DefWindowProcW.
KELVO_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Dialog units to pixels: x by the horizontal base unit / 4, y by the
// vertical one / 8, each rounded. FALSE for a window that is no dialog.
KELVO_API BOOL MapDialogRect(HWND dialog, RECT* rect) noexcept;
// The first child with that id; null with ERROR_CONTROL_ID_NOT_FOUND.
KELVO_API HWND GetDlgItem(HWND dialog, int id) noexcept;
KELVO_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) noexcept;
KELVO_API BOOL EnableWindow(HWND window, BOOL enable) noexcept;

inline constexpr UINT BN_CLICKED = 0;

} // namespace win
