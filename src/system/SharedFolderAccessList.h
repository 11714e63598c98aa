// The access list of the driver family's shared working folders (the driver
// temp folder above all), as data in this one place: who may do what in the
// folder and to what others put there. Every authenticated user may go
// through the folder, list it and add files; each file or folder a user adds
// gives its creator full control (CREATOR OWNER), and nobody else but the
// service accounts may read, change or delete it. SYSTEM, LocalService and
// NetworkService keep full control of the folder and all in it. The folder's
// list is protected: what it would inherit from above (ProgramData lets every
// user read all beneath it) gives way to these entries. The list is put on
// the folder in one call, whole or not at all: applied entry by entry, a
// failure part-way would leave the folder open to what it inherits, or with a
// list nobody designed, and still in use by every process of the family.
//
// The collection marker "LastGc.tag" carries one entry more of its own:
// every authenticated user may read and replace it, so that the daily
// collection works whoever made the marker last. It is added to the marker of
// every collected folder after each write (the write replaces the file, and
// with it the file's list); the marker holds nothing but its time.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/security/SecurityTypes.h"

#include <span>

class KELVO_API SharedFolderAccessList {
public:
    struct Entry {
        const char16_t* trusteeSid; // SID text
        win::DWORD mask;            // access rights
        win::DWORD inheritance;     // OBJECT_INHERIT_ACE and friends
        bool grant;                 // GRANT_ACCESS, else DENY_ACCESS
    };

    // ACE inheritance flags, with their Windows values.
    static constexpr win::DWORD kNoInheritance = 0x0;
    static constexpr win::DWORD kObjectInherit = 0x1;
    static constexpr win::DWORD kContainerInherit = 0x2;
    static constexpr win::DWORD kInheritOnly = 0x8;

    // Rights, with their Windows values.
    static constexpr win::DWORD kFileAllAccess = 0x001F01FF;
    // FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE |
    // FILE_READ_ATTRIBUTES | SYNCHRONIZE: no FILE_DELETE_CHILD, which would
    // let a user delete the files of others.
    static constexpr win::DWORD kTraverseListAndAddFiles = 0x001000A3;
    // FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE.
    static constexpr win::DWORD kReadWriteAndReplace = 0x0013019F;

    // The entries of the folder itself, inherited as their flags say.
    static std::span<const Entry> folderEntries() noexcept;
    // The entry of the marker file, on the marker alone.
    static const Entry& markerEntry() noexcept;

    // entries merged into oldAcl (null: none) as a new LocalAlloc ACL in
    // *newAcl (SetEntriesInAclW); 0 or the Windows error.
    static win::DWORD buildAcl(std::span<const Entry> entries, win::PACL oldAcl,
                               win::PACL* newAcl) noexcept;
    // The folder's list, protected, in place of the one it has; the marker's
    // entry joined to the marker's list. 0 or the Windows error
    // (SetNamedSecurityInfoW's).
    static win::DWORD applyToFolder(const win::WCHAR* folder) noexcept;
    static win::DWORD applyToMarker(const win::WCHAR* marker) noexcept;
};
