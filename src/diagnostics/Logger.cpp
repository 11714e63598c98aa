/*
 * Keeps one shared log file that several processes append to, and cuts it when it grows too large.
 * The constructor builds the mutex security, creates the named mutex from the file path, then
 * makes the folder and trims under that mutex. LogMessage builds the bytes first, takes the mutex,
 * checks the size, trims if needed and appends. TrimLogFile logs its own line through LogMessage
 * while the mutex is held, with m_trimming stopping a second trim. An instance whose setup fails
 * keeps an empty file path, which turns LogMessage and TrimLogFile into no-ops.
 */
#include "diagnostics/Logger.h"

#include "diagnostics/LogFileText.h"
#include "diagnostics/LogLineScrambler.h"
#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalTime.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/shell/KnownFolders.h"
#include "platform/text/WideCrt.h"
#include "system/processes/XMutex.h"
#include "system/security/FileAccessControl.h"
#include "system/security/ResourceAccessControl.h"
#include "text/format/InternalKelvoCP.h"

#include <cstdarg>
#include <vector>

// Set by createInstance and read without a lock.
Logger* Logger::m_pInstance = nullptr;

namespace {

constexpr win::DWORD kMutexWaitMilliseconds = 5000;
// Used for the mutex only; grantAccessTo passes 0 for the file.
constexpr win::DWORD kMediumIntegrityRid = 0x2000;
// Must stay below iLogSizeLimitBytes, because copyTail subtracts it from an unsigned size that is
// known only to exceed that limit.
constexpr std::uint32_t kKeptTailBytes = 2097152;
constexpr std::size_t kPieceCharacters = 4095;
constexpr win::DWORD kModulePathCharacters = 260;

// An account is identified by its SID because Windows translates the names of built-in accounts;
// the English name serves only when the lookup fails.
struct Trustee {
    const char16_t* sid;
    const char16_t* fallback;
};
constexpr Trustee kLocalService{u"S-1-5-19", u"NT AUTHORITY\\Local Service"};
constexpr Trustee kAdministrators{u"S-1-5-32-544", u"NT AUTHORITY\\Administrators"};
constexpr Trustee kAuthenticatedUsers{u"S-1-5-11", u"NT AUTHORITY\\Authenticated Users"};

// "domain\account" of the SID, or the fallback when the lookup yields no name.
CXString trusteeNameOf(const Trustee& trustee) {
    CXString name;
    CXString domain;
    if (!ResourceAccessControl::GetTrusteeNameFromStringSid(CXString(trustee.sid), name, domain) ||
        name.IsEmpty()) {
        return CXString(trustee.fallback);
    }
    return domain + u"\\" + name;
}

// The last error is read directly after the failed call, before another call can overwrite it.
bool createdOrExists(const CXString& folder) {
    return win::CreateDirectoryW(folder, nullptr) != win::FALSE ||
           win::GetLastError() == win::ERROR_ALREADY_EXISTS;
}

// Closes the handle at the end of its scope. The trim and append steps depend on this, since a
// handle still open can make the next open, rename or delete of the same file fail.
class OwnedFile {
public:
    explicit OwnedFile(win::HANDLE handle) noexcept : m_handle(handle) {}
    ~OwnedFile() {
        if (valid()) {
            win::CloseHandle(m_handle);
        }
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    bool valid() const noexcept { return m_handle != win::INVALID_HANDLE_VALUE; }
    win::HANDLE get() const noexcept { return m_handle; }

private:
    win::HANDLE m_handle;
};

// A short write counts as a failure, so a trimmed copy that is incomplete does not replace the
// log.
bool writeAll(win::HANDLE file, const std::string& bytes) {
    win::DWORD written = 0;
    return win::WriteFile(file, bytes.data(), static_cast<win::DWORD>(bytes.size()), &written,
                          nullptr) != win::FALSE &&
           written == bytes.size();
}

std::string readAll(win::HANDLE file) {
    std::string bytes;
    std::vector<char> chunk(65536);
    win::DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count is what ends the
    // loop.
    while (win::ReadFile(file, chunk.data(), static_cast<win::DWORD>(chunk.size()), &read,
                         nullptr) != win::FALSE &&
           read > 0) {
        bytes.append(chunk.data(), read);
    }
    return bytes;
}

// The next piece a text-mode line read gives from position: through the next
// line feed, or 4,095 characters of a longer line, with CR LF read as LF.
std::string nextPiece(const std::string& bytes, std::size_t& position) {
    std::string piece;
    while (position < bytes.size() && piece.size() < kPieceCharacters) {
        char ch = bytes[position++];
        // Both bytes of a pair are consumed but count as one character of the piece. A carriage
        // return without a line feed after it is kept as it is.
        if (ch == '\r' && position < bytes.size() && bytes[position] == '\n') {
            ch = bytes[position++];
        }
        piece += ch;
        if (ch == '\n') {
            break;
        }
    }
    return piece;
}

// Undoes the line-end change of nextPiece, so kept lines go back to the file with the line ends
// they are stored with.
std::string withCrLf(const std::string& piece) {
    std::string out;
    out.reserve(piece.size() + 1);
    for (const char ch : piece) {
        if (ch == '\n') {
            out += '\r';
        }
        out += ch;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The instance

Logger* Logger::createInstance(const CXString& applicationName, const CXString& folder,
                               const CXString& filePath, bool withThreadId) {
    // This test upholds the single instance for every overload. The two that derive names also
    // test earlier, which spares them the folder and module lookups.
    if (m_pInstance == nullptr) {
        m_pInstance = new Logger(applicationName, folder, filePath, withThreadId);
    }
    return m_pInstance;
}

Logger* Logger::InitializeAndGetInstance(const CXString& name, bool withThreadId) {
    if (m_pInstance != nullptr) {
        return m_pInstance;
    }
    // The root already ends in a backslash: the name "Spool" gives the folder "...\V6.0\Spool" and
    // the file "...\V6.0\Spool\Spool.log".
    const CXString folder = GetDefaultLogFolderRoot() + name;
    return createInstance(GetAppName(), folder, folder + u"\\" + name + u".log", withThreadId);
}

Logger* Logger::InitializeAndGetInstance(const CXString& folder, const CXString& name,
                                         bool withThreadId) {
    if (m_pInstance != nullptr) {
        return m_pInstance;
    }
    return createInstance(GetAppName(), folder, folder + u"\\" + name + u".log", withThreadId);
}

// The file path is taken as given and is not checked against the folder; the folder is only what
// the constructor creates.
Logger* Logger::InitializeAndGetInstance(const CXString& applicationName, const CXString& folder,
                                         const CXString& filePath, bool withThreadId) {
    return createInstance(applicationName, folder, filePath, withThreadId);
}

Logger::Logger(const CXString& applicationName, const CXString& folder, const CXString& filePath,
               bool withThreadId)
    : m_applicationName(applicationName), m_withThreadId(withThreadId) {
    // The security descriptor comes first because the mutex is created from
    // m_selfRelativeSecurity. Leaving here keeps the path empty and m_mutex null, so no later line
    // is written.
    if (!InitSecurityDescriptorForLogFileMutex() || folder.IsEmpty() || filePath.IsEmpty()) {
        return;
    }
    m_logFolder = folder;
    m_logFilePath = filePath;
    m_mutex = std::make_unique<XMutex>(GetLogFileMutexName(), m_selfRelativeSecurity.data());
    // When the mutex cannot be had in time, the folder and the trim are skipped but the instance
    // stays usable, and later lines try for the mutex again.
    if (acquireMutex()) {
        CreateDirectoryW(m_logFolder);
        TrimLogFile();
        releaseMutex();
    }
}

// Defined here, where XMutex is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
Logger::~Logger() = default;

// ---------------------------------------------------------------------------
// Names and folders

CXString Logger::GetAppName() {
    std::vector<win::WCHAR> buffer(kModulePathCharacters + 1, 0);
    const win::DWORD length =
        win::GetModuleFileNameW(nullptr, buffer.data(), kModulePathCharacters);
    const CXString path(buffer.data(), static_cast<int>(length));
    const int nameStart = path.ReverseFind(u'\\') + 1;
    // "C:\Apps\Print.Host.exe" has its name start at 8 and its last dot at 18, which gives
    // "Print.Host". Without a backslash the start is 0.
    return path.Mid(nameStart, path.ReverseFind(u'.') - nameStart);
}

CXString Logger::GetDefaultLogFolderRoot() {
    win::LPWSTR programData = nullptr;
    if (win::SHGetKnownFolderPath(win::FOLDERID_ProgramData, win::KF_FLAG_CREATE, nullptr,
                                  &programData) != win::S_OK ||
        programData == nullptr) {
        // The shell may hand out memory even when the call fails, so it is freed on this path too;
        // CoTaskMemFree ignores null.
        win::CoTaskMemFree(programData);
        return CXString();
    }
    CXString root(programData);
    win::CoTaskMemFree(programData);
    return root + u"\\Kelvo\\PrinterDriver\\V6.0\\";
}

CXString Logger::GetLogFileMutexName() const {
    CXString path = m_logFilePath;
    // A backslash after the "Global\" prefix is not allowed in a mutex name, and mutex names are
    // case-sensitive while Windows paths usually are not. "C:\Logs\A.log" and "c:\logs\a.log"
    // therefore both give "Global\c:/logs/a.log", and their writers share one mutex.
    path.Replace(u'\\', u'/');
    win::_wcslwr(path.GetBuffer(path.GetLength()));
    path.ReleaseBuffer(path.GetLength());
    return CXString(u"Global\\") + path;
}

// Tries the full path first, which settles the usual case in one call, and walks the levels from
// the top only when that fails.
bool Logger::CreateDirectoryW(const CXString& folder) {
    if (createdOrExists(folder)) {
        return true;
    }
    CXString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] == u'\\') {
        // Without this, the walk below would already create the last folder at the trailing
        // backslash.
        path = path.Left(path.GetLength() - 1);
    }
    int levelStart = -1;
    if (path.Find(u":\\") >= 0) {
        // For "C:\A\B" the search starts at 3, after the root, so "C:\A" is created in the loop
        // and "C:\A\B" by the final call.
        levelStart = path.Find(u":\\") + 2;
    } else if (path.Left(2).Compare(u"\\\\") == 0) {
        const int serverEnd = path.Find(u'\\', 2);
        // For "\\srv\share\a" the server name ends at 5 and the search starts at 6, so the server
        // alone is not tried as a folder.
        levelStart = serverEnd < 0 ? -1 : serverEnd + 1;
    }
    if (levelStart >= 0) {
        for (int slash = path.Find(u'\\', levelStart); slash >= 0;
             slash = path.Find(u'\\', slash + 1)) {
            if (!createdOrExists(path.Left(slash))) {
                return false;
            }
        }
    }
    return createdOrExists(path);
}

// ---------------------------------------------------------------------------
// The mutex

bool Logger::InitSecurityDescriptorForLogFileMutex() {
    // Builds the descriptor that lets processes of other accounts open the same mutex. It starts
    // with an empty access list, which grants nobody anything, and adds one entry for each
    // trustee. If any entry fails, the whole setup fails and the instance does not log.
    try {
        ResourceAccessControl access(win::SE_KERNEL_OBJECT, nullptr);
        XAbsoluteSecurityDescriptorWrapper& sd = m_mutexSecurity;
        if (!access.InitSecurityDescriptorInAbsoluteFormatWithEmptyDacl(
                sd.m_pSecurityDescriptor, &sd.m_pDacl, &sd.m_pSacl, &sd.m_pOwner, &sd.m_pGroup)) {
            return false;
        }
        for (const Trustee& trustee : {kLocalService, kAdministrators, kAuthenticatedUsers}) {
            const CXString name = trusteeNameOf(trustee);
            // The lists are passed by address, so the call can put new ones in place of those the
            // wrapper holds.
            if (!access.ChangeAccessRightsAndIntegrityLevelInSecurityDescriptor(
                    win::GENERIC_ALL, win::GRANT_ACCESS, kMediumIntegrityRid, name,
                    sd.m_pSecurityDescriptor, &sd.m_pDacl, &sd.m_pSacl, false)) {
                return false;
            }
        }
        // The stand-in's mutexes keep a self-relative copy of their descriptor.
        win::DWORD size = 0;
        // The first call has no buffer and is expected to fail; it only reports the size needed by
        // the second.
        win::MakeSelfRelativeSD(sd.m_pSecurityDescriptor, nullptr, &size);
        std::string selfRelative(size, '\0');
        if (size == 0 || win::MakeSelfRelativeSD(sd.m_pSecurityDescriptor, selfRelative.data(),
                                                 &size) == win::FALSE) {
            return false;
        }
        // Stored only once complete, so a failed conversion leaves the member empty.
        m_selfRelativeSecurity = std::move(selfRelative);
        return true;
    } catch (...) {
        return false;
    }
}

bool Logger::acquireMutex() {
    if (!m_mutex) {
        return false;
    }
    // An abandoned mutex is owned by the waiting thread just like a signalled one, so it counts as
    // acquired and must be released. On a timeout the caller owns nothing and must not release.
    const unsigned long answer = m_mutex->Wait(kMutexWaitMilliseconds);
    return answer == win::WAIT_OBJECT_0 || answer == win::WAIT_ABANDONED;
}

// Call only after acquireMutex returned true: m_mutex is not tested here, and a mutex must be
// released by the thread that owns it, once for each acquisition.
void Logger::releaseMutex() {
    m_mutex->Release();
}

// ---------------------------------------------------------------------------
// Lines

CXString Logger::buildLine(const CXString& message) const {
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    const CXString ids =
        m_withThreadId ? InternalKelvoCP::formatToCXString(
                             "(PID%u/TID%u): ", static_cast<unsigned>(win::GetCurrentProcessId()),
                             static_cast<unsigned>(win::GetCurrentThreadId()))
                       : InternalKelvoCP::formatToCXString(
                             "(PID%u): ", static_cast<unsigned>(win::GetCurrentProcessId()));
    // The line ends in a bare line feed; ToStoredBytes adds the carriage return.
    return u"[" + LogFileText::FormatTimeStamp(now) + u"] " + m_applicationName + ids + message +
           u"\n";
}

void Logger::LogMessage(const CXString& line) {
    if (m_logFilePath.IsEmpty()) {
        return;
    }
    try {
        // Built before the wait, so the time stamp tells when the message was logged, and the
        // mutex is not held during formatting. Lines from different writers can therefore stand
        // slightly out of time order in the file.
        const std::string bytes = LogFileText::ToStoredBytes(buildLine(line));
        if (!acquireMutex()) {
            return;
        }
        // The inner block makes sure that an exception from the size check, trim or append still
        // reaches the release below.
        try {
            // m_trimming is tested first, so the line logged by a trim skips the size check. A
            // file of exactly 4,194,304 bytes is not trimmed yet.
            if (!m_trimming && GetLogFileSize() > static_cast<std::uint32_t>(iLogSizeLimitBytes)) {
                TrimLogFile();
            }
            appendToFile(bytes);
        } catch (...) {
        }
        releaseMutex();
    } catch (...) {
        // A line that cannot be built is lost, as one that cannot be written.
    }
}

void Logger::LogMessage(const win::WCHAR* format, ...) {
    CXString line;
    try {
        std::va_list arguments;
        va_start(arguments, format);
        line.FormatV(format, arguments);
        va_end(arguments);
    } catch (...) {
        return;
    }
    // Passing a CXString selects the other overload, so percent signs in the finished text are not
    // formatted again.
    LogMessage(line);
}

// The body is empty, but callers still evaluate the arguments they pass.
void Logger::DebugOnlyLogMessage(const win::WCHAR*, ...) {}

void Logger::DebugOnlyLogMessage(const CXString&) {}

bool Logger::appendToFile(const std::string& bytes) {
    // Sharing only for reading keeps out a second writer, even one that does not use the mutex.
    // OPEN_ALWAYS brings the file back after DeleteLogFile.
    const OwnedFile file(win::CreateFileW(m_logFilePath, win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                          nullptr, win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL,
                                          nullptr));
    return file.valid() &&
           win::SetFilePointer(file.get(), 0, nullptr, win::FILE_END) !=
               win::INVALID_SET_FILE_POINTER &&
           writeAll(file.get(), bytes);
}

// ---------------------------------------------------------------------------
// Size and trim

std::uint32_t Logger::GetLogFileSize() {
    // The handle closes on return, which appendToFile needs: its own open does not share writing
    // and would fail while this handle is open.
    const OwnedFile file(win::CreateFileW(m_logFilePath, win::GENERIC_WRITE,
                                          win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                                          win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() ? win::GetFileSize(file.get(), nullptr) : 0;
}

// The kept tail goes to a new file that is then renamed over the log, so a
// process killed anywhere in the trim leaves the old log or the trimmed one,
// never an empty or half-written one. The new file takes the log's access
// list, so the rights granted on the log outlive the trim. A copy or a new
// file left by a trim that was killed is removed by the next one.
void Logger::TrimLogFile() {
    if (m_logFilePath.IsEmpty()) {
        return;
    }
    const CXString oldCopy = m_logFilePath + u".klvold";
    const CXString newLog = m_logFilePath + u".klvnew";
    // Removed before the size test, so a leftover goes away even when no trim is due.
    win::DeleteFileW(newLog);
    // This value also sets where copyTail starts keeping text. Writers that respect the mutex
    // cannot change the file in the meantime.
    const std::uint32_t size = GetLogFileSize();
    if (size <= static_cast<std::uint32_t>(iLogSizeLimitBytes)) {
        win::DeleteFileW(oldCopy);
        return;
    }
    bool trimmed = false;
    // The last argument lets the copy overwrite one left by an earlier trim.
    if (win::CopyFileW(m_logFilePath, oldCopy, win::FALSE) != win::FALSE) {
        // The handle lives only in this block, because it does not share deletion and the copy
        // could not be deleted below while it is open.
        const OwnedFile old(win::CreateFileW(oldCopy, win::GENERIC_READ, win::FILE_SHARE_READ,
                                             nullptr, win::OPEN_EXISTING,
                                             win::FILE_ATTRIBUTE_NORMAL, nullptr));
        // The order matters: the new file is written, flushed and closed inside writeTrimmedCopy
        // before the rename, and a failure at any step leaves the log as it was.
        trimmed = old.valid() && writeTrimmedCopy(old.get(), newLog, size) &&
                  win::MoveFileExW(newLog, m_logFilePath,
                                   win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH) !=
                      win::FALSE;
    }
    if (!trimmed) {
        win::DeleteFileW(newLog);
    }
    win::DeleteFileW(oldCopy);
    if (trimmed) {
        // LogMessage takes the mutex again on this thread, which a Windows mutex allows, and
        // releases it once, so the caller's own hold remains. The flag is read and written under
        // the mutex.
        m_trimming = true;
        LogMessage(CXString(u"Log trimmed."));
        m_trimming = false;
    }
}

// The new file, with the log's access list when it can be read, holds the
// kept tail on the disk before it is renamed over the log.
bool Logger::writeTrimmedCopy(win::HANDLE oldCopy, const CXString& newLog, std::uint32_t size) {
    // Stays null when the access list cannot be read; the new file then gets the default security.
    win::PSECURITY_DESCRIPTOR descriptor = nullptr;
    win::SECURITY_ATTRIBUTES attributes{sizeof(win::SECURITY_ATTRIBUTES), nullptr, win::FALSE};
    if (win::GetNamedSecurityInfoW(m_logFilePath, win::SE_FILE_OBJECT,
                                   win::DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                   nullptr, &descriptor) == win::ERROR_SUCCESS) {
        attributes.lpSecurityDescriptor = descriptor;
    }
    const OwnedFile file(win::CreateFileW(newLog, win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                          &attributes, win::CREATE_ALWAYS,
                                          win::FILE_ATTRIBUTE_NORMAL, nullptr));
    // Freed only after CreateFileW has used it through attributes; LocalFree accepts null.
    win::LocalFree(static_cast<win::HLOCAL>(descriptor));
    // The flush puts the data on the disk before the rename, so the log's name does not come to
    // point at contents that were not yet written.
    return file.valid() && copyTail(oldCopy, file.get(), size) &&
           win::FlushFileBuffers(file.get()) != win::FALSE;
}

// Keeps the pieces that end beyond the mark. A size of 5,000,000 puts the mark at 2,902,848, and a
// piece ending at 2,902,850 is kept whole, so the tail can exceed 2 MiB by part of a piece.
bool Logger::copyTail(win::HANDLE oldCopy, win::HANDLE file, std::uint32_t size) {
    const std::string bytes = readAll(oldCopy);
    const std::uint64_t keepMark = size - kKeptTailBytes;
    std::uint64_t count = 0;
    std::string tail;
    tail.reserve(kKeptTailBytes + kPieceCharacters * 2);
    for (std::size_t position = 0; position < bytes.size();) {
        const std::string piece = nextPiece(bytes, position);
        // The extra one stands for the carriage return that nextPiece removed: "abc" with CR LF is
        // a piece of 4 and counts as 5 stored bytes.
        count += piece.size() + 1;
        if (count > keepMark) {
            tail += withCrLf(piece);
        }
    }
    return writeAll(file, tail);
}

// ---------------------------------------------------------------------------
// Permissions and deletion

int Logger::DeleteLogFile() {
    // The next logged line creates the file anew, without the rights that grantAccessTo had added
    // to the old one.
    return win::DeleteFileW(m_logFilePath);
}

// Returns false without touching the file when the mutex cannot be had. Once it is held, every
// path reaches the release, including a blank file path and an exception.
bool Logger::grantAccessTo(bool authenticatedUsers) {
    if (!m_mutex || !acquireMutex()) {
        return false;
    }
    bool result = false;
    try {
        CXString path = m_logFilePath;
        // Only this copy is trimmed, to detect a blank path; the access change uses the path as
        // stored.
        path.Trim();
        if (!path.IsEmpty()) {
            FileAccessControl access(m_logFilePath, true);
            const CXString trustee =
                trusteeNameOf(authenticatedUsers ? kAuthenticatedUsers : kLocalService);
            // DELETE is asked for separately because generic write does not include it, and the
            // rename over the log in TrimLogFile may need it.
            result = access.ChangeAccessRightsAndIntegrityLevel(
                win::GENERIC_READ | win::GENERIC_WRITE | win::DELETE, win::GRANT_ACCESS, 0, trustee,
                false);
        }
    } catch (...) {
        result = false;
    }
    releaseMutex();
    return result;
}

bool Logger::SetLogFilePermissionsForAdminsAndLocalService() {
    return grantAccessTo(false);
}

bool Logger::SetLogFilePermissionsForAuthenticatedUsers() {
    return grantAccessTo(true);
}

// ---------------------------------------------------------------------------
// Scrambling

CXString Logger::EncryptAndBase64EncodeLogFileLine(const CXString& line) {
    // LogMessage does not scramble by itself; a caller that wants a scrambled line logs the text
    // returned here.
    return LogLineScrambler::Scramble(line);
}

CXString Logger::Base64DecodeAndDecryptLogFileLine(const CXString& scrambled) {
    // Expects the scrambled text alone. Letters and digits of a line's time stamp and application
    // name belong to the Base64 alphabet and would be decoded with it.
    return LogLineScrambler::Unscramble(scrambled);
}
