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

    // Shows a box in the first active terminal-services session, so that it
    // is seen even from session 0 or a process without a visible desktop, and
    // waits for the answer (an ID value; 0 when no box could be shown). With
    // decorateCaption the caption carries the process id and the executable's
    // name, and a process that may be non-interactive or runs managed code
    // gets MB_SERVICE_NOTIFICATION | MB_SETFOREGROUND and no owner. The last
    // argument has no effect. The thread's last-error value is kept.
    static int noHangDebugMessageBox(win::HWND owner, const std::u16string& text,
                                     const std::u16string& caption, unsigned int type,
                                     bool decorateCaption, bool unused);
    // UTF-8 forms; a null pointer counts as empty text.
    static int noHangDebugMessageBox(win::HWND owner, const std::string& text,
                                     const std::string& caption, unsigned int type,
                                     bool decorateCaption, bool unused);
    static int noHangDebugMessageBox(win::HWND owner, const char* text, const char* caption,
                                     unsigned int type, bool decorateCaption, bool unused);
    // True when the process (0: this one) may have no interactive desktop: it
    // is in session 0 or its session is unknown, it has no window station,
    // or its station is not visible or cannot say. The bool has no effect.
    static bool mayBeANonInteractiveProcess(unsigned long processId, bool unused);
    // Shows "Attach debugger now, if desired." when HKEY_LOCAL_MACHINE
    // "Software\Kelvo\PrinterDriver\V6.0\PromptToAttachDebugger" holds
    // "always" (any letter case) under the executable's name without its
    // extension; returns when the box is closed. The thread's last-error
    // value is kept.
    static void PromptToAttachDebugger();

private:
    friend struct WindowsDesktopUtilitiesTestAccess;
    enum class ProcessKind { Ordinary, NonInteractive, Managed };
    // The caption with the process id and the executable's file name, as the
    // kind of process reads it.
    static std::u16string decorateCaption(const std::u16string& caption, win::DWORD processId,
                                          const std::u16string& executable, ProcessKind kind);
    // The address of the first byte; throws CPExceptionOutOfRange for an
    // empty vector, whose storage a resize() would change anyway.
    static unsigned char* getUint8PtrFromVector(std::vector<unsigned char>& bytes);
};

// Copies both texts (neither may be null) and shows them as
// WindowsDesktopUtilities::noHangDebugMessageBox does, the last argument false.
extern "C" KELVO_API int NoHangDebugMessageBoxExported(win::HWND owner, const win::WCHAR* text,
                                                       const win::WCHAR* caption, unsigned int type,
                                                       bool decorateCaption);
