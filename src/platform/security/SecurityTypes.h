// The vocabulary of Windows security in the stand-in: SIDs, ACLs, ACEs and
// security descriptors in their Windows binary layouts, the access masks, and
// the structures the security functions exchange. All multi-byte fields are
// little-endian, except the SID's identifier authority, which is big-endian.
//
// clang-format off
// | structure                  | bytes | layout                                                         |
// |----------------------------|-------|----------------------------------------------------------------|
// | SID                        | 8+4n  | revision 1, n (<= 15), authority[6] big-endian, n x DWORD      |
// | ACL header                 | 8     | revision (2 or 4), 0, size WORD, ACE count WORD, 0 WORD        |
// | ACE header                 | 4     | type, flags, size WORD (a multiple of 4, header included)      |
// | allowed/denied/audit/label | 8+SID | header, mask DWORD (policy for a label), SID                   |
// | descriptor, self-relative  | 20    | revision 1, 0, control WORD, offsets of owner, group, SACL,    |
// |                            |       | DACL (DWORD each, 0 for none), parts after the header          |
// | descriptor, absolute (x64) | 40    | revision 1, 0, control WORD, 4 pointers: owner, group, SACL,   |
// |                            |       | DACL                                                           |
// clang-format on
#pragma once

#include "platform/AccessRights.h"
#include "platform/WinTypes.h"

namespace win {

using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;
using SECURITY_DESCRIPTOR_CONTROL = WORD;
using PDWORD = DWORD*;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};

struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
using PACL = ACL*;
static_assert(sizeof(ACL) == 8);

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};

// The common shape of the allowed, denied, audit and label entries: the SID
// starts at SidStart and runs past the structure.
struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
};
using ACCESS_DENIED_ACE = ACCESS_ALLOWED_ACE;
using SYSTEM_MANDATORY_LABEL_ACE = ACCESS_ALLOWED_ACE;
static_assert(sizeof(ACCESS_ALLOWED_ACE) == 12);

struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR) == 40);

inline constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = 40;
inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr DWORD kSelfRelativeHeaderSize = 20;

inline constexpr BYTE SID_REVISION = 1;
inline constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
inline constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

inline constexpr DWORD ACL_REVISION = 2;
inline constexpr DWORD ACL_REVISION_DS = 4;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// ACE types.
inline constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
inline constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
inline constexpr BYTE SYSTEM_AUDIT_ACE_TYPE = 2;
inline constexpr BYTE SYSTEM_ALARM_ACE_TYPE = 3;
inline constexpr BYTE ACCESS_ALLOWED_OBJECT_ACE_TYPE = 5;
inline constexpr BYTE SYSTEM_MANDATORY_LABEL_ACE_TYPE = 0x11;

// ACE flags.
inline constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
inline constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
inline constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
inline constexpr BYTE INHERIT_ONLY_ACE = 0x08;
inline constexpr BYTE INHERITED_ACE = 0x10;
inline constexpr BYTE VALID_INHERIT_FLAGS = 0x1F;
inline constexpr BYTE SUCCESSFUL_ACCESS_ACE_FLAG = 0x40;
inline constexpr BYTE FAILED_ACCESS_ACE_FLAG = 0x80;

// Mandatory label policies.
inline constexpr DWORD SYSTEM_MANDATORY_LABEL_NO_WRITE_UP = 0x1;
inline constexpr DWORD SYSTEM_MANDATORY_LABEL_NO_READ_UP = 0x2;
inline constexpr DWORD SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP = 0x4;

// Integrity levels (the RID of the S-1-16 label SIDs).
inline constexpr DWORD SECURITY_MANDATORY_UNTRUSTED_RID = 0x0000;
inline constexpr DWORD SECURITY_MANDATORY_LOW_RID = 0x1000;
inline constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;
inline constexpr DWORD SECURITY_MANDATORY_HIGH_RID = 0x3000;
inline constexpr DWORD SECURITY_MANDATORY_SYSTEM_RID = 0x4000;

// Descriptor control bits.
inline constexpr WORD SE_OWNER_DEFAULTED = 0x0001;
inline constexpr WORD SE_GROUP_DEFAULTED = 0x0002;
inline constexpr WORD SE_DACL_PRESENT = 0x0004;
inline constexpr WORD SE_DACL_DEFAULTED = 0x0008;
inline constexpr WORD SE_SACL_PRESENT = 0x0010;
inline constexpr WORD SE_SACL_DEFAULTED = 0x0020;
inline constexpr WORD SE_DACL_AUTO_INHERIT_REQ = 0x0100;
inline constexpr WORD SE_SACL_AUTO_INHERIT_REQ = 0x0200;
inline constexpr WORD SE_DACL_AUTO_INHERITED = 0x0400;
inline constexpr WORD SE_SACL_AUTO_INHERITED = 0x0800;
inline constexpr WORD SE_DACL_PROTECTED = 0x1000;
inline constexpr WORD SE_SACL_PROTECTED = 0x2000;
inline constexpr WORD SE_SELF_RELATIVE = 0x8000;

// Security information bits.
inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
inline constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;
inline constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x00000008;
inline constexpr SECURITY_INFORMATION LABEL_SECURITY_INFORMATION = 0x00000010;
inline constexpr SECURITY_INFORMATION PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;
inline constexpr SECURITY_INFORMATION PROTECTED_SACL_SECURITY_INFORMATION = 0x40000000;
inline constexpr SECURITY_INFORMATION UNPROTECTED_DACL_SECURITY_INFORMATION = 0x20000000;
inline constexpr SECURITY_INFORMATION UNPROTECTED_SACL_SECURITY_INFORMATION = 0x10000000;

// Access rights: the standard and generic ones are in platform/AccessRights.h.

inline constexpr ACCESS_MASK FILE_ALL_ACCESS = 0x001F01FF;
inline constexpr ACCESS_MASK FILE_GENERIC_READ = 0x00120089;
inline constexpr ACCESS_MASK FILE_GENERIC_WRITE = 0x00120116;
inline constexpr ACCESS_MASK FILE_GENERIC_EXECUTE = 0x001200A0;

inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
inline constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr ACCESS_MASK KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr ACCESS_MASK KEY_NOTIFY = 0x0010;
inline constexpr ACCESS_MASK KEY_CREATE_LINK = 0x0020;
inline constexpr ACCESS_MASK KEY_READ = 0x00020019;
inline constexpr ACCESS_MASK KEY_WRITE = 0x00020006;
inline constexpr ACCESS_MASK KEY_EXECUTE = 0x00020019;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0x000F003F;

inline constexpr ACCESS_MASK TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr ACCESS_MASK TOKEN_DUPLICATE = 0x0002;
inline constexpr ACCESS_MASK TOKEN_IMPERSONATE = 0x0004;
inline constexpr ACCESS_MASK TOKEN_QUERY = 0x0008;
inline constexpr ACCESS_MASK TOKEN_QUERY_SOURCE = 0x0010;
inline constexpr ACCESS_MASK TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr ACCESS_MASK TOKEN_ADJUST_GROUPS = 0x0040;
inline constexpr ACCESS_MASK TOKEN_ADJUST_DEFAULT = 0x0080;
inline constexpr ACCESS_MASK TOKEN_ADJUST_SESSIONID = 0x0100;
inline constexpr ACCESS_MASK TOKEN_READ = 0x00020008;
inline constexpr ACCESS_MASK TOKEN_WRITE = 0x000200E0;
inline constexpr ACCESS_MASK TOKEN_EXECUTE = 0x00020000;
inline constexpr ACCESS_MASK TOKEN_ALL_ACCESS = 0x000F01FF;

inline constexpr ACCESS_MASK MUTANT_QUERY_STATE = 0x0001;
inline constexpr ACCESS_MASK MUTANT_ALL_ACCESS = 0x001F0001;
inline constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002;
inline constexpr ACCESS_MASK EVENT_ALL_ACCESS = 0x001F0003;

struct GENERIC_MAPPING {
    ACCESS_MASK GenericRead;
    ACCESS_MASK GenericWrite;
    ACCESS_MASK GenericExecute;
    ACCESS_MASK GenericAll;
};

enum SE_OBJECT_TYPE : int {
    SE_UNKNOWN_OBJECT_TYPE = 0,
    SE_FILE_OBJECT = 1,
    SE_SERVICE = 2,
    SE_PRINTER = 3,
    SE_REGISTRY_KEY = 4,
    SE_LMSHARE = 5,
    SE_KERNEL_OBJECT = 6,
    SE_WINDOW_OBJECT = 7,
};

enum ACCESS_MODE : int {
    NOT_USED_ACCESS = 0,
    GRANT_ACCESS = 1,
    SET_ACCESS = 2,
    DENY_ACCESS = 3,
    REVOKE_ACCESS = 4,
    SET_AUDIT_SUCCESS = 5,
    SET_AUDIT_FAILURE = 6,
};

enum TRUSTEE_FORM : int {
    TRUSTEE_IS_SID = 0,
    TRUSTEE_IS_NAME = 1,
    TRUSTEE_BAD_FORM = 2,
    TRUSTEE_IS_OBJECTS_AND_SID = 3,
    TRUSTEE_IS_OBJECTS_AND_NAME = 4,
};

enum TRUSTEE_TYPE : int {
    TRUSTEE_IS_UNKNOWN = 0,
    TRUSTEE_IS_USER = 1,
    TRUSTEE_IS_GROUP = 2,
    TRUSTEE_IS_DOMAIN = 3,
    TRUSTEE_IS_ALIAS = 4,
    TRUSTEE_IS_WELL_KNOWN_GROUP = 5,
};

enum MULTIPLE_TRUSTEE_OPERATION : int { NO_MULTIPLE_TRUSTEE = 0, TRUSTEE_IS_IMPERSONATE = 1 };

struct TRUSTEE_W {
    TRUSTEE_W* pMultipleTrustee;
    MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    LPWSTR ptstrName; // a name, or a PSID for TRUSTEE_IS_SID
};

// Inheritance values of an explicit access entry (the ACE flags they become).
inline constexpr DWORD NO_INHERITANCE = 0x0;
inline constexpr DWORD SUB_OBJECTS_ONLY_INHERIT = 0x1;
inline constexpr DWORD SUB_CONTAINERS_ONLY_INHERIT = 0x2;
inline constexpr DWORD SUB_CONTAINERS_AND_OBJECTS_INHERIT = 0x3;
inline constexpr DWORD INHERIT_NO_PROPAGATE = 0x4;
inline constexpr DWORD INHERIT_ONLY = 0x8;

struct EXPLICIT_ACCESS_W {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    DWORD grfInheritance;
    TRUSTEE_W Trustee;
};

enum SID_NAME_USE : int {
    SidTypeUser = 1,
    SidTypeGroup = 2,
    SidTypeDomain = 3,
    SidTypeAlias = 4,
    SidTypeWellKnownGroup = 5,
    SidTypeDeletedAccount = 6,
    SidTypeInvalid = 7,
    SidTypeUnknown = 8,
    SidTypeComputer = 9,
    SidTypeLabel = 10,
};

enum ACL_INFORMATION_CLASS : int { AclRevisionInformation = 1, AclSizeInformation = 2 };

struct ACL_REVISION_INFORMATION {
    DWORD AclRevision;
};

struct ACL_SIZE_INFORMATION {
    DWORD AceCount;
    DWORD AclBytesInUse;
    DWORD AclBytesFree;
};

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

} // namespace win
