/*
 * Looks up system modules that the process did not load itself and resolves functions from them.
 * The first test covers handles, name forms and reference counts, the second the rules for finding
 * an export and the error left when there is none.
 */
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// GetProcAddress takes an ordinal in place of a name pointer: the small number is carried in the
// pointer value and must not be dereferenced.
win::LPCSTR byOrdinal(std::uintptr_t ordinal) {
    return reinterpret_cast<win::LPCSTR>(ordinal);
}

TEST(SystemModules, AreLoadedInEveryProcessUnderTheirWindowsPaths) {
    const win::HMODULE kernel32 = win::GetModuleHandleW(u"KERNEL32.DLL");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(win::GetModuleHandleW(u"kernel32"), kernel32) << "\".dll\" is implied";
    EXPECT_EQ(win::LoadLibraryW(u"kernel32.dll"), kernel32);
    EXPECT_EQ(win::LoadLibraryW(u"C:\\Windows\\System32\\kernel32.dll"), kernel32);
    // Two releases balance the two LoadLibraryW calls above; GetModuleHandleW adds no reference.
    EXPECT_EQ(win::FreeLibrary(kernel32), win::TRUE);
    EXPECT_EQ(win::FreeLibrary(kernel32), win::TRUE);
    EXPECT_EQ(win::GetModuleHandleW(u"kernel32.dll"), kernel32) << "system modules stay loaded";

    char16_t path[64] = {};
    const win::DWORD length = win::GetModuleFileNameW(kernel32, path, 64);
    EXPECT_EQ(std::u16string(path, length), u"C:\\Windows\\System32\\kernel32.dll");
    EXPECT_NE(win::GetModuleHandleW(u"winspool.drv"), nullptr);
}

TEST(SystemModules, ExportStandInFunctionsByNameOnly) {
    const win::HMODULE kernel32 = win::GetModuleHandleW(u"kernel32.dll");
    const auto getLastError =
        win::procAs<win::DWORD() noexcept>(win::GetProcAddress(kernel32, "GetLastError"));
    ASSERT_NE(getLastError, nullptr);
    // The resolved function must read the same stored error as the direct calls, so a value set
    // here has to come back through it.
    win::SetLastError(1234);
    EXPECT_EQ(getLastError(), 1234u);

    // Clears the 1234 from above, so the code checked next can come from the failed lookup alone.
    win::SetLastError(0);
    EXPECT_EQ(win::GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(win::GetProcAddress(kernel32, byOrdinal(1)), nullptr)
        << "no kernel32 export is listed by ordinal";
    EXPECT_EQ(win::GetProcAddress(kernel32, "getlasterror"), nullptr) << "names keep their case";
}

} // namespace
