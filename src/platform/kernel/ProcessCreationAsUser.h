// Starting a program as the user of a token: CreateProcessAsUserW.
//
// - The token must be a primary token (ERROR_BAD_TOKEN_TYPE) opened with
//   TOKEN_QUERY, TOKEN_DUPLICATE and TOKEN_ASSIGN_PRIMARY (ERROR_ACCESS_DENIED).
// - A token of the caller's own user starts the program as CreateProcessW does.
// - A token of another user starts it as that user's Linux account (its uid,
//   primary group and supplementary groups), which only a process running as
//   root may do: any other caller fails with ERROR_PRIVILEGE_NOT_HELD. A user
//   of the emulated machine with no Linux account behind it (SYSTEM, the
//   service accounts, a machine user whose uid has no account) fails with
//   ERROR_NO_SUCH_USER: nothing is started under an identity Linux lacks.
// - Program search, argument rules, environment blocks, folders, flags and
//   the process information are those of CreateProcessW (ProcessCreation.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/ProcessCreation.h"

namespace win {

KELVO_API BOOL CreateProcessAsUserW(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
                                    const SECURITY_ATTRIBUTES* processAttributes,
                                    const SECURITY_ATTRIBUTES* threadAttributes,
                                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                    LPPROCESS_INFORMATION processInformation) noexcept;

} // namespace win
