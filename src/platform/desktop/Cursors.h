// The mouse cursor of the headless desktop: the system's cursors (IDC_ARROW,
// IDC_WAIT, ...), shared and never destroyed, and the cursors of a module's
// cursor resources. There is no screen: the desktop keeps which cursor is
// current (the arrow at first), so a harness can see what a person would.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

inline constexpr WORD IDC_ARROW = 32512;
inline constexpr WORD IDC_IBEAM = 32513;
inline constexpr WORD IDC_WAIT = 32514;
inline constexpr WORD IDC_CROSS = 32515;
inline constexpr WORD IDC_HAND = 32649;
inline constexpr WORD IDC_APPSTARTING = 32650;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;
inline constexpr WORD RT_GROUP_CURSOR_ID = 12;

// A system cursor for a null module and a system cursor id; else the
// module's cursor resource. Null with ERROR_RESOURCE_NAME_NOT_FOUND (or the
// resource's error) when there is none.
KELVO_API HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) noexcept;
// Cursors only (IMAGE_CURSOR), as LoadCursorW loads them; other image types
// give null with ERROR_INVALID_PARAMETER.
KELVO_API HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height,
                            UINT flags) noexcept;
// Makes the cursor current (null: none) and returns the one it replaced.
KELVO_API HCURSOR SetCursor(HCURSOR cursor) noexcept;
KELVO_API HCURSOR GetCursor() noexcept;
// TRUE; a shared cursor stays.
KELVO_API BOOL DestroyCursor(HCURSOR cursor) noexcept;

// The system cursor id of a cursor handle, 0 for none or a module's cursor.
WORD systemCursorIdOf(HCURSOR cursor) noexcept;

} // namespace win
