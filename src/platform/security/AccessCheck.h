// The access check of the emulated machine: what a token may do to an object
// with a given security descriptor. The registry, file and named-object layers
// call it when an object is opened, with the calling thread's effective token
// (ThreadIdentity.h), since Linux permissions cannot be the check.
//
// The rules, as Windows applies them:
// - generic rights are mapped to the object's rights first (the mapping of
//   its kind, below); MAXIMUM_ALLOWED asks for everything that can be had;
// - no DACL (or a null one) grants everything; otherwise the entries are read
//   in order, skipping inherit-only ones: a deny entry that names the token
//   and any right still wanted refuses, an allow entry grants its rights
//   (canonical order puts deny entries first, so deny wins);
// - the owner is granted READ_CONTROL and WRITE_DAC whatever the DACL says;
// - a token below the object's integrity level (medium without a label) is
//   refused the write rights the label's policy withholds (no-write-up: the
//   mapped generic write plus DELETE, WRITE_DAC and WRITE_OWNER);
// - ACCESS_SYSTEM_SECURITY needs SeSecurityPrivilege enabled.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/DescriptorBytes.h"
#include "platform/security/TokenData.h"

namespace win {

// The generic mapping of each kind of object.
namespace mappings {
inline constexpr GENERIC_MAPPING kFile = {FILE_GENERIC_READ, FILE_GENERIC_WRITE,
                                          FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
inline constexpr GENERIC_MAPPING kRegistryKey = {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
inline constexpr GENERIC_MAPPING kToken = {TOKEN_READ, TOKEN_WRITE, TOKEN_EXECUTE,
                                           TOKEN_ALL_ACCESS};
inline constexpr GENERIC_MAPPING kMutex = {
    STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTANT_ALL_ACCESS};
inline constexpr GENERIC_MAPPING kEvent = {STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE,
                                           STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
                                           STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, EVENT_ALL_ACCESS};
// Named mutexes and events share one store, so their check maps generic
// rights onto both kinds' rights.
inline constexpr GENERIC_MAPPING kSyncObject = {
    STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTANT_ALL_ACCESS | EVENT_ALL_ACCESS};
} // namespace mappings

KELVO_API void MapGenericMask(ACCESS_MASK* mask, const GENERIC_MAPPING* mapping) noexcept;

class KELVO_API ObjectAccessCheck {
public:
    // The rights token gets for desired on an object of descriptor: 0 (and
    // granted set) or ERROR_ACCESS_DENIED (granted 0).
    static DWORD check(const DescriptorModel& descriptor, const TokenData& token,
                       ACCESS_MASK desired, const GENERIC_MAPPING& mapping, ACCESS_MASK& granted);
    // The same for the calling thread's effective token. A thread that
    // impersonates at the anonymous level cannot open anything
    // (ERROR_CANT_OPEN_ANONYMOUS); at the identification level, nothing either
    // (ERROR_BAD_IMPERSONATION_LEVEL).
    static DWORD checkForCallingThread(const DescriptorModel& descriptor, ACCESS_MASK desired,
                                       const GENERIC_MAPPING& mapping, ACCESS_MASK& granted);
    // The same on stored self-relative bytes; ERROR_INVALID_SECURITY_DESCR
    // for bytes that do not decode, an empty descriptor included.
    static DWORD checkStoredForCallingThread(const BYTE* descriptor, std::size_t length,
                                             ACCESS_MASK desired, const GENERIC_MAPPING& mapping,
                                             ACCESS_MASK& granted);
    // The integrity level of a descriptor: its label's RID, medium without one.
    static DWORD integrityOf(const DescriptorModel& descriptor, DWORD& policy);
};

struct PRIVILEGE_SET {
    DWORD PrivilegeCount;
    DWORD Control;
    LUID_AND_ATTRIBUTES Privilege[1];
};

// The Windows form: clientToken must be an impersonation token (else
// ERROR_NO_IMPERSONATION_TOKEN) with TOKEN_QUERY access; desired must hold no
// generic rights (map them first; else ERROR_GENERIC_NOT_MAPPED). A TRUE
// result with accessStatus FALSE and the last error ERROR_ACCESS_DENIED is a
// refusal.
KELVO_API BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE clientToken, ACCESS_MASK desired,
                           const GENERIC_MAPPING* mapping, PRIVILEGE_SET* privileges,
                           DWORD* privilegesLength, ACCESS_MASK* granted,
                           BOOL* accessStatus) noexcept;

} // namespace win
