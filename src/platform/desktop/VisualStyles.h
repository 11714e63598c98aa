// The visual-styles service of uxtheme.dll: whether the user runs a theme,
// from the calling user's hive where Windows keeps it
// ("Software\Microsoft\Windows\CurrentVersion\ThemeManager", "ThemeActive",
// "1" for a theme).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// TRUE when a theme is active; FALSE otherwise, also when the setting is
// missing.
KELVO_API BOOL IsThemeActive() noexcept;

} // namespace win
