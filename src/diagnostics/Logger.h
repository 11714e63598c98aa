// Logger: the older, self-contained text log of the driver family. One
// instance per process appends time-stamped lines, each tagged with an
// application name and the process (and optionally thread) id, to one shared
// ".log" file that processes of several users may write at once:
//
//   [3/7/2024 9:05:03 PM] App(PID1234/TID5678): text CR LF
//
// Writers are serialised by a named mutex in the global name space whose name
// follows from the file path (case and slash direction do not matter), held
// for one line at a time and waited for at most 5 s; a line that cannot get
// it, or cannot open the file, is dropped without notice. A mutex left by a
// process that died while holding it is taken over. Before each line the
// file's size is checked under the mutex: above 4 MiB the file is cut to its
// last 2 MiB or so at a line boundary and "Log trimmed." is logged, so the
// file never grows past the limit by more than one line. The cut tail is
// written to a new file renamed over the log, so a process killed during the
// cut leaves the old log or the cut one, never an empty one.
//
// The stored bytes: one byte per character up to U+00FF, "\u{XXXX}" for a
// character above it (LogFileText.h), CR LF line ends. No member throws for a
// failure of the system; the scrambling functions let a failure of their
// input through.
//
// Creating the instance is not locked: the first InitializeAndGetInstance must
// return before other threads call any member; after that any thread may log.
#pragma once

#include "CorvaneExport.h"
#include "system/security/XAbsoluteSecurityDescriptorWrapper.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <string>

class XMutex;

class KELVO_API Logger {
public:
    // The single instance, or null before it is created.
    static Logger* GetInstance() noexcept { return m_pInstance; }
    // Each creates the instance when there is none and otherwise returns the
    // existing one unchanged, ignoring its arguments. Folder: the default
    // folder + name; file: folder + "\" + name + ".log".
    static Logger* InitializeAndGetInstance(const CXString& name, bool withThreadId);
    // File: folder + "\" + name + ".log".
    static Logger* InitializeAndGetInstance(const CXString& folder, const CXString& name,
                                            bool withThreadId);
    static Logger* InitializeAndGetInstance(const CXString& applicationName, const CXString& folder,
                                            const CXString& filePath, bool withThreadId);

    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void LogMessage(const CXString& line);
    // Formats printf-style in the wide dialect, then logs the result.
    void LogMessage(const win::WCHAR* format, ...);
    // Both do nothing.
    void DebugOnlyLogMessage(const win::WCHAR* format, ...);
    void DebugOnlyLogMessage(const CXString& line);

    CXString GetLogFilePath() const { return m_logFilePath; }
    // Deletes the file without taking the mutex; non-zero on success.
    int DeleteLogFile();
    // Grant read, write and delete on the file to Local Service, or to
    // Authenticated Users, under the mutex.
    bool SetLogFilePermissionsForAdminsAndLocalService();
    bool SetLogFilePermissionsForAuthenticatedUsers();

    // Obfuscation only (LogLineScrambler.h): the names are the interface's.
    static CXString EncryptAndBase64EncodeLogFileLine(const CXString& line);
    static CXString Base64DecodeAndDecryptLogFileLine(const CXString& scrambled);

protected:
    static constexpr int iLogSizeLimitBytes = 4194304;

    // The executable's file name between the last backslash and the last ".".
    static CXString GetAppName();
    // The ProgramData folder + "\Kelvo\PrinterDriver\V6.0\"; empty without it.
    static CXString GetDefaultLogFolderRoot();
    // The file's size (low 32 bits), creating it empty when missing; 0 when it
    // cannot be opened.
    std::uint32_t GetLogFileSize();
    // "Global\" + the path with "/" for "\" in lower case.
    CXString GetLogFileMutexName() const;
    bool InitSecurityDescriptorForLogFileMutex();
    // Creates the folder and the folders above it; true when it exists.
    bool CreateDirectoryW(const CXString& folder);
    // Cuts the file above the limit through a new file renamed over it;
    // runs while the mutex is held.
    void TrimLogFile();

private:
    Logger(const CXString& applicationName, const CXString& folder, const CXString& filePath,
           bool withThreadId);

    static Logger* createInstance(const CXString& applicationName, const CXString& folder,
                                  const CXString& filePath, bool withThreadId);
    bool grantAccessTo(bool authenticatedUsers);
    bool acquireMutex();
    void releaseMutex();
    CXString buildLine(const CXString& message) const;
    bool appendToFile(const std::string& bytes);
    bool writeTrimmedCopy(win::HANDLE oldCopy, const CXString& newLog, std::uint32_t size);
    bool copyTail(win::HANDLE oldCopy, win::HANDLE file, std::uint32_t size);

    static Logger* m_pInstance;

    CXString m_applicationName;
    CXString m_logFolder;
    CXString m_logFilePath;
    bool m_withThreadId;
    XAbsoluteSecurityDescriptorWrapper m_mutexSecurity;
    std::unique_ptr<XMutex> m_mutex;
    // The descriptor above in self-relative form, as the mutex was created with it.
    std::string m_selfRelativeSecurity;
    // Set while the trim logs its own line, so that line does not trim again.
    bool m_trimming = false;
};
