// Windows error codes and HRESULTs used by the library, as named constants.
#pragma once

#include "platform/WinTypes.h"

namespace win {

// Both names stand for 0, so a switch over last-error values can hold only one of them.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
// Windows reports 2 when the last component of a path is missing and 3 when a directory on the way
// to it is, so code that tests for a missing file usually has to accept both.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
// Distinct from ERROR_OUTOFMEMORY (14). Only 14 turns into E_OUTOFMEMORY through
// HRESULT_FROM_WIN32; 8 becomes 0x80070008.
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;
inline constexpr DWORD ERROR_NOT_DOS_DISK = 26;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
// Not interchangeable with ERROR_ALREADY_EXISTS (183): on Windows, creating a file that must be
// new fails with 80, while creating an existing directory fails with 183.
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
// Like ERROR_MORE_DATA (234), a request for a larger buffer rather than a final failure; registry
// queries use 234, so a retry loop must test the code of the function it calls.
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
// The value a wait function returns when its interval ends, despite sitting among the error codes;
// ERROR_TIMEOUT (1460) is a different number.
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_PARTIAL_COPY = 299;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
// Reported by overlapped operations that have started but not finished, so the caller must keep
// the buffer alive instead of treating it as a failure.
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
// From here the list is no longer in numeric order (1004 follows 1113), and further groups follow
// below, so search the whole header by value before adding a code.
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
inline constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_INVALID_PRINTER_COMMAND = 1803;
inline constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
inline constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
inline constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
inline constexpr DWORD ERROR_PRINTER_NOT_FOUND = 3012;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 15100;

// Names, desktop and sockets.
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_INVALID_MSGBOX_STYLE = 1584;
// The same number as ERROR_NOT_ENOUGH_MEMORY, so the two cannot both be case labels of one switch.
inline constexpr DWORD WSA_NOT_ENOUGH_MEMORY = 8;
// Socket codes of this form are 10000 plus the BSD error number, here 14. The host's errno values
// can differ for the later ones, so translate them by name, not by adding 10000.
inline constexpr DWORD WSAEFAULT = 10014;
inline constexpr DWORD WSAEINVAL = 10022;
inline constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
inline constexpr DWORD WSAEAFNOSUPPORT = 10047;
inline constexpr DWORD WSATYPE_NOT_FOUND = 10109;
inline constexpr DWORD WSAHOST_NOT_FOUND = 11001;
inline constexpr DWORD WSATRY_AGAIN = 11002;
inline constexpr DWORD WSANO_RECOVERY = 11003;
inline constexpr DWORD WSANO_DATA = 11004;

// Files and folders.
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
// The counterpart of EXDEV: a rename cannot cross volumes, and the caller has to copy and delete
// instead.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;

// Processes and kernel objects.
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr DWORD ERROR_NOT_GUI_PROCESS = 1471;
inline constexpr DWORD ERROR_NO_SUCH_USER = 1317;

// Registry.
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr DWORD ERROR_CHILD_MUST_BE_VOLATILE = 1021;

// Modules, resources and version information.
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_SXS_CANT_GEN_ACTCTX = 14001;

// Operating-system facts and COM.
inline constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;

// Security: accounts, descriptors, tokens and sessions.
inline constexpr DWORD ERROR_NO_TOKEN = 1008;
// AdjustTokenPrivileges sets this while still returning TRUE, so its result alone does not show
// that every privilege was granted.
inline constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr DWORD ERROR_INVALID_OWNER = 1307;
inline constexpr DWORD ERROR_INVALID_PRIMARY_GROUP = 1308;
inline constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
inline constexpr DWORD ERROR_NO_IMPERSONATION_TOKEN = 1309;
inline constexpr DWORD ERROR_NO_SUCH_LOGON_SESSION = 1312;
inline constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
inline constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
inline constexpr DWORD ERROR_NONE_MAPPED = 1332;
inline constexpr DWORD ERROR_INVALID_ACL = 1336;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;
inline constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;
inline constexpr DWORD ERROR_CANT_OPEN_ANONYMOUS = 1347;
inline constexpr DWORD ERROR_BAD_TOKEN_TYPE = 1349;
inline constexpr DWORD ERROR_GENERIC_NOT_MAPPED = 1360;
inline constexpr DWORD ERROR_BAD_DESCRIPTOR_FORMAT = 1361;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr DWORD ERROR_CTX_WINSTATION_NOT_FOUND = 7022;

// Spooler.
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;

inline constexpr HRESULT S_OK = 0;
// A success code although it is not 0: compare the sign (hr >= 0) rather than testing for S_OK
// when either outcome is acceptable.
inline constexpr HRESULT S_FALSE = 1;
// The top bit marks failure and makes the signed HRESULT negative, hence the cast from an unsigned
// literal. The codes from here to E_UNEXPECTED have facility 0, so HRESULT_FROM_WIN32 cannot
// produce them.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// This and the next three equal HRESULT_FROM_WIN32 of 5, 6, 14 and 87; for example 0x57 is 87,
// ERROR_INVALID_PARAMETER. A converted Win32 code can therefore be compared with them directly.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// HRESULT_FROM_WIN32: facility 7 with the severity bit, 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    // ERROR_FILE_NOT_FOUND (2) gives 0x80070002. Only the low 16 bits survive, so pass Win32
    // codes, not HRESULTs: E_FAIL (0x80004005) would come out as 0x80070005, which is
    // E_ACCESSDENIED, and S_FALSE (1) would become a failure.
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0x0000FFFFu) | 0x80070000u);
}

} // namespace win
