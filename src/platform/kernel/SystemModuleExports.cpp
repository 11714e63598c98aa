/*
 * Resolves modules and their functions from constant tables, with no file loaded. A module is
 * found first, by file name, and its export list is then scanned for the address. Module names
 * match without regard to ASCII case, export names exactly. The tables have static storage, so
 * pointers and spans into them can be kept.
 */
#include "platform/kernel/SystemModuleExports.h"

#include "platform/desktop/VisualStyles.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemInformation.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/spooler/Printers.h"

#include <cstdint>
#include <cstring>

namespace win {
namespace {

// Brings functions of different signatures under one pointer type. A caller must cast the address
// back to the function's real signature before calling it.
template <class Function>
FARPROC exported(Function* function) noexcept {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Each module's exports. Add a line here when library code looks a stand-in
// function up at run time.
const SystemModuleExport kNtdllExports[] = {
    {"RtlGetVersion", 0, exported(&RtlGetVersion)},
};

const SystemModuleExport kKernel32Exports[] = {
    {"GetLastError", 0, exported(&GetLastError)},
    {"GetNativeSystemInfo", 0, exported(&GetNativeSystemInfo)},
    {"IsWow64Process2", 0, exported(&IsWow64Process2)},
    {"SetLastError", 0, exported(&SetLastError)},
};

const SystemModuleExport kUxThemeExports[] = {
    {"IsThemeActive", 0, exported(&IsThemeActive)},
};

// The default-printer functions have no exported names, only their numbers.
const SystemModuleExport kWinspoolExports[] = {
    {nullptr, 203, exported(&GetDefaultPrinterW)},
    {nullptr, 204, exported(&SetDefaultPrinterW)},
};

// An empty list still lets a module be found by name, but every export lookup in it gives null.
constexpr SystemModule kSystemModules[] = {
    {u"ntdll.dll", kNtdllExports},
    {u"kernel32.dll", kKernel32Exports},
    {u"advapi32.dll", {}},
    {u"user32.dll", {}},
    {u"shell32.dll", {}},
    {u"version.dll", {}},
    {u"winspool.drv", kWinspoolExports},
    {u"uxtheme.dll", kUxThemeExports},
};

char16_t foldAscii(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool sameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::span<const SystemModule> systemModules() noexcept {
    return kSystemModules;
}

const SystemModule* systemModuleNamed(std::u16string_view fileName) noexcept {
    for (const SystemModule& module : kSystemModules) {
        if (sameIgnoringAsciiCase(module.fileName, fileName)) {
            return &module;
        }
    }
    return nullptr;
}

FARPROC systemModuleExport(const SystemModule& module, LPCSTR procName) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(procName);
    // An ordinal has nothing above its low 16 bits. The test must come before strcmp, which for
    // ordinal 203 would read memory at address 203. A null procName counts as ordinal 0, and the
    // check on entry.ordinal keeps that from matching the exports that have only a name.
    const bool byOrdinal = (value >> 16) == 0;
    for (const SystemModuleExport& entry : module.exports) {
        if (byOrdinal ? entry.ordinal != 0 && entry.ordinal == value
                      : entry.name != nullptr && std::strcmp(entry.name, procName) == 0) {
            return entry.address;
        }
    }
    return nullptr;
}

} // namespace win
