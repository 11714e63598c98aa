/*
 * Checks how a file is classified as a program from its contents. The tests write small files into
 * the machine folder, pass their Windows paths to the SHGFI_EXETYPE query and compare the number
 * returned, where 0 means no program. Hand-built headers cover graphical, console, library and
 * MS-DOS files; real Linux binaries, plain files, folders and missing paths cover the rest.
 */
#include "platform/shell/ShellFileInfo.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/WindowsPath.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ShellFileInfoTest : public corvane::testing::FreshMachineTest {
protected:
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before anybody asks about it.
    std::u16string write(const char* name, const std::vector<unsigned char>& bytes) {
        const fs::path path = machineFolder() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return win::WindowsPath::fromLinux(path);
    }
    // The answer is the return value itself: the signature in the low word, and for graphical
    // programs the subsystem version in the high word.
    static win::DWORD_PTR exeType(const std::u16string& path) {
        win::SHFILEINFOW info{};
        return win::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, win::SHGFI_EXETYPE);
    }
};

// Low byte first, as the format wants it: 0x0102 is stored as 02 01. Both bytes must lie inside
// the vector.
void put16(std::vector<unsigned char>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// An "MZ" header pointing at a PE header at 0x80 with the given
// characteristics, subsystem and subsystem version.
std::vector<unsigned char> portableExecutable(std::uint16_t characteristics,
                                              std::uint16_t subsystem, std::uint16_t major,
                                              std::uint16_t minor) {
    // The 24 bytes are the signature (4) and the file header (20). The 96 after them reach past
    // the subsystem field at offset 68 of the optional header.
    std::vector<unsigned char> bytes(0x80 + 24 + 96, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The header's offset is a four-byte field, but 0x80 fits in its lowest byte and the others
    // are already zero.
    bytes[0x3C] = 0x80;
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
    // Skips the 4-byte signature; the characteristics are at offset 18 of the file header.
    put16(bytes, 0x80 + 4 + 18, characteristics);
    put16(bytes, 0x80 + 24, 0x20B); // PE32+
    put16(bytes, 0x80 + 24 + 48, major);
    put16(bytes, 0x80 + 24 + 50, minor);
    put16(bytes, 0x80 + 24 + 68, subsystem);
    return bytes;
}

TEST_F(ShellFileInfoTest, WindowsProgramsByTheirHeaders) {
    // 0x4550 is "PE" read low byte first, and version 6.0 gives the high word 0x0600.
    EXPECT_EQ(exeType(write("gui.exe", portableExecutable(0x0102, 2, 6, 0))), 0x06004550u);
    // Same version 6.0, yet the high word is zero: that is how a console program differs from a
    // graphical one.
    EXPECT_EQ(exeType(write("console.exe", portableExecutable(0x0102, 3, 6, 0))), 0x4550u);
    // Differs from gui.exe only in the 0x2000 bit, which marks a library.
    EXPECT_EQ(exeType(write("library.dll", portableExecutable(0x2102, 2, 6, 0))), 0u);
    // Just the old header with no offset to a newer one, so the answer is "MZ", 0x5A4D.
    std::vector<unsigned char> dos(64, 0);
    dos[0] = 'M';
    dos[1] = 'Z';
    EXPECT_EQ(exeType(write("dos.com", dos)), 0x5A4Du);
}

TEST_F(ShellFileInfoTest, LinuxProgramsAreProgramsAndLibrariesAreNot) {
    win::WCHAR self[1024] = {};
    win::GetModuleFileNameW(nullptr, self, 1024);
    // Linux executables are reported as console programs, with the same number as console.exe
    // above.
    EXPECT_EQ(exeType(self), 0x4550u);
    EXPECT_EQ(exeType(win::WindowsPath::fromLinux("/bin/sh")), 0x4550u);
    EXPECT_EQ(
        exeType(win::WindowsPath::fromLinux(fs::path(CORVANE_FIXTURE_FOLDER) / "libkl-sample.so")),
        0u);
}

TEST_F(ShellFileInfoTest, OtherFilesFoldersAndMissingFilesAreNoPrograms) {
    EXPECT_EQ(exeType(write("notes.txt", {'h', 'i', '\n'})), 0u);
    EXPECT_EQ(exeType(write("empty.exe", {})), 0u);
    EXPECT_EQ(exeType(write("short.exe", {'M'})), 0u);
    std::vector<unsigned char> cut = portableExecutable(0x0102, 2, 6, 0);
    // The 0x40 bytes left still include the offset at 0x3C, which now leads past the end of the
    // file.
    cut.resize(0x40); // points at a PE header beyond the end: an MS-DOS program
    EXPECT_EQ(exeType(write("cut.exe", cut)), 0x5A4Du);
    EXPECT_EQ(exeType(win::WindowsPath::fromLinux(machineFolder())), 0u);
    EXPECT_EQ(exeType(u"C:\\missing.exe"), 0u);
}

TEST_F(ShellFileInfoTest, OnlyTheProgramQuestionIsAnswered) {
    win::SHFILEINFOW info{};
    EXPECT_EQ(win::SHGetFileInfoW(u"C:\\x.exe", 0, &info, sizeof info, 0x100), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::SHGetFileInfoW(nullptr, 0, &info, sizeof info, win::SHGFI_EXETYPE), 0u);
}

} // namespace
