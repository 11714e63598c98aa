// The desktop side of the library's debugging aids: it answers what the
// assertion and exception facilities ask their hosts (the action for a failed
// assertion, whether to break into a debugger before a throw, what to do about
// a caught exception) with message boxes of the desktop; and, as static
// members that keep no state, small questions about the running module and
// the machine (file names and folders, file versions, the computer's names and
// addresses, the architecture, the registry hive that suits the host process,
// registry-safe printer and port key names) and moves of text and bytes
// between Windows containers (text resources, the clipboard, memory streams).
#pragma once

#include "CorvaneExport.h"
#include "errors/AssertionFacilityRecords.h"
#include "errors/IExceptionFacilityHost.h"
#include "platform/desktop/MessageBox.h"
#include "platform/resources/ResourceTypes.h"
#include "text/CXString.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace win {
struct GUID;
struct IStream;
} // namespace win

class KELVO_API WindowsDesktopUtilities : public IExceptionFacilityHost {
public:
    WindowsDesktopUtilities() noexcept = default;
    // Nothing to copy or move: the object has no data.
    WindowsDesktopUtilities(const WindowsDesktopUtilities&) noexcept : IExceptionFacilityHost() {}
    WindowsDesktopUtilities(WindowsDesktopUtilities&&) noexcept = default;
    WindowsDesktopUtilities& operator=(const WindowsDesktopUtilities&) noexcept { return *this; }
    WindowsDesktopUtilities& operator=(WindowsDesktopUtilities&&) noexcept = default;
    ~WindowsDesktopUtilities() override;

    // Called just before a throw; true asks the thrower to break into the
    // debugger. Without a debugger attached it answers false and shows nothing.
    bool allowForExceptionDebugOnThrow(const char* className, const char* description) override;
    // Shows a caught exception's report: OK goes on after the catch block;
    // Cancel breaks into the debugger when one is attached, and otherwise throws
    // the exception being handled again (nothing, outside a handler).
    void reportAndProcessChoiceForCaughtException(const char* title,
                                                  const char* description) override;

    // The full path of a module's file (at most 260 characters; null names
    // the executable, no argument this library); empty when it cannot be read.
    static CXString getModuleName(win::HINSTANCE instance);
    static CXString getModuleName();
    // The module's folder with its last backslash; empty for a path without
    // one; for a path that holds a double quote, the folder from just after
    // the first quote on.
    static CXString getModulePath(win::HINSTANCE instance);
    static CXString getModulePath();

    // Writes the module's folder (up to its last backslash) and fileName into
    // buffer (bufferSize characters). False with the buffer untouched for a
    // null fileName or buffer; false with an empty buffer when the module's
    // name cannot be read, has no backslash, or when its full path and
    // fileName together have bufferSize characters or more.
    static bool getFullPathForDependentDllInSameFolder(win::HINSTANCE module,
                                                       const win::WCHAR* fileName,
                                                       win::WCHAR* buffer, win::DWORD bufferSize);

    // The known folder's path in UTF-8 (SHGetKnownFolderPath flags); empty
    // when the shell has none, which is reported the low-level way (a
    // std::runtime_error inside a unit-test scope).
    static std::string getKnownFolderPathFromShell(const win::GUID& folderId, win::DWORD flags);

    // The file's version-information block: empty when the file has none; a
    // zero-filled block of the announced size when reading it fails. Throws
    // what the UTF-8 to UTF-16 conversion throws.
    static std::vector<unsigned char> getFileVersionBlock(const std::string& path);
    // The fixed file version, most significant word in the high 32 bits; 0
    // and false when the file has no version.
    static bool getFileVersion(const std::string& path, std::uint64_t& version);
    // "a.b.c.d", or empty when the file has no version.
    static std::string getDisplayableFileVersion(const std::string& path);

    // The computer's names in UTF-8: NetBIOS (GetComputerNameW) and DNS host
    // name; empty when the system cannot say.
    static std::string getNetBiosNameOfThisComputer();
    static std::string getDnsHostNameOfThisComputer();
    // The NetBIOS name, the DNS host name when it differs byte for byte, then
    // the text of every unicast address of every adapter.
    static std::vector<std::string> getNamesAndIpAddressesForThisComputer();
    // True on x64 Windows only (Arm64 included in the false answers).
    static bool is_x64Windows();

    // HKEY_LOCAL_MACHINE when the library runs in the spooler or the print
    // isolation host acting as spooler, HKEY_CURRENT_USER otherwise.
    static win::HKEY GetRegistryHiveByContext();
    // The printer name cut before its first comma and made safe as a key
    // name (KelvoUtilities::ConvertSimplePrinterNameToSafeRegistryKeyName).
    static CXString ConvertPrinterNameToSafeRegistryKeyName(const CXString& printerName,
                                                            void* unused);
    // The printer's safe key, "\" and the port's safe key; the port's alone
    // when the printer's is empty.
    static CXString CombinePrinterNameAndPortIntoSafeRegistryKeyName(const CXString& printerName,
                                                                     const CXString& portName,
                                                                     void* unused);

    // The text of a resource (integer name and type) without its carriage
    // returns and up to its first NUL byte; empty when it cannot be read (the
    // failure is reported the low-level way, which throws std::runtime_error
    // inside a unit-test scope).
    static std::unique_ptr<std::istream>
    getWindowsResourceTextDataAsStream(win::HINSTANCE module, unsigned short resourceNameId,
                                       unsigned short resourceTypeId);
    // Puts the text on the clipboard as CF_UNICODETEXT; TRUE or FALSE.
    static int PutStringOnClipboard(const win::WCHAR* text, win::HWND owner);
    // A memory stream holding a copy of the bytes, sought to its start; false
    // for null bytes or a count of 0 and when memory or the stream fails.
    static bool CreateReadOnlyIStreamFromBuffer(win::IStream** stream, const unsigned char* bytes,
                                                win::DWORD count);
    // A memory stream holding the file's bytes; their count, or 0 for a
    // missing file, a folder, an empty file or a failed stream. Throws what
    // SimpleFile::ReadTheFile throws.
    static win::DWORD CreateReadOnlyIStreamFromFile(win::IStream** stream, const CXString& path);
    // Copies the file into the stream in blocks of 4096 bytes; the bytes
    // written (0 when the file cannot be opened).
    static win::DWORD CopyFileContentsToIStream(const CXString& path, win::IStream* stream);

    bool areAssertionsProcessedSynchronously() const noexcept { return true; }
    // The action for a failed assertion: the record's action without asking
    // when it says not to ask; the override action after telling the user when
    // an override is present; otherwise the user's choice. An answer that is no
    // choice gives IGNORE_AND_CONTINUE (and throws std::runtime_error inside a
    // unit-test scope). The last argument has no effect.
    KelvoAssertion::AssertionActionEnum
    requestAssertionAction(const std::string& title, const std::string& message,
                           const KelvoAssertion::DefaultsAndOverridesForAssertionAction& record,
                           bool flag);

private:
    friend struct WindowsDesktopUtilitiesTestAccess;
    // The address of the first byte; throws CPExceptionOutOfRange for an
    // empty vector, whose storage a resize() would change anyway.
    static unsigned char* getUint8PtrFromVector(std::vector<unsigned char>& bytes);
};
