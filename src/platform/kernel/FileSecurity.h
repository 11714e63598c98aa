// The security of files and folders: each one's descriptor, the access check
// of the file functions against the calling thread's identity, the descriptor
// a new file or folder is given, and the store behind GetSecurityInfo and
// SetSecurityInfo for SE_FILE_OBJECT.
//
// A file or folder keeps its own descriptor in the extended attribute
// "user.corvane.sd" (self-relative bytes). Its inherited entries are renewed
// from its folder's descriptor whenever it is read (unless its DACL is
// protected), so a change of a folder reaches everything below it at once, as
// Windows' propagation does; without a stored descriptor everything is
// inherited from the folder. The drive roots (C:\ in the machine folder, and
// the Linux root for Z:\) have, when nothing is stored:
//
// | trustee             | rights                  | flags   |
// |---------------------|-------------------------|---------|
// | SYSTEM              | full control 0x1F01FF   | CI OI   |
// | Administrators      | full control 0x1F01FF   | CI OI   |
// | Authenticated Users | modify 0x1301BF         | CI OI   |
// | Users               | read & execute 0x1200A9 | CI OI   |
//
// owned by SYSTEM. The checks, as Windows makes them: opening needs the rights
// asked for on the object; creating needs FILE_ADD_FILE (a file) or
// FILE_ADD_SUBDIRECTORY (a folder) on the folder it goes in; deleting or
// renaming needs DELETE on the object or FILE_DELETE_CHILD on its folder;
// reading attributes needs FILE_READ_ATTRIBUTES on the object or
// FILE_LIST_DIRECTORY on its folder; searching a folder needs
// FILE_LIST_DIRECTORY on it. Every path here is a real one (RealPath.h): the
// descriptors read are those of the object and of the folders it is really in.
#pragma once

#include "platform/kernel/SecurityAttributes.h"
#include "platform/security/DescriptorBytes.h"

#include <filesystem>

namespace win {

inline constexpr ACCESS_MASK FILE_ADD_FILE = 0x0002;
inline constexpr ACCESS_MASK FILE_ADD_SUBDIRECTORY = 0x0004;
inline constexpr ACCESS_MASK FILE_DELETE_CHILD = 0x0040;
inline constexpr ACCESS_MASK FILE_LIST_DIRECTORY = 0x0001;

class ObjectSecurityStore;

class FileSecurity {
public:
    // The descriptor in force for the existing entry at path.
    static DWORD effectiveDescriptor(const std::filesystem::path& path,
                                     DescriptorModel& descriptor);
    // The rights an open of the existing entry at path for desired gets for
    // the calling thread (ERROR_ACCESS_DENIED, ... otherwise). DELETE may
    // come from the folder's FILE_DELETE_CHILD.
    static DWORD grantOnOpen(const std::filesystem::path& path, ACCESS_MASK desired,
                             ACCESS_MASK& granted);
    // Whether the calling thread may create a file or folder at path (its
    // folder must exist).
    static DWORD checkCreate(const std::filesystem::path& path, bool isFolder);
    // Whether the calling thread may delete or rename the entry at path.
    static DWORD checkDelete(const std::filesystem::path& path);
    // Whether the calling thread may read the attributes of the entry at path.
    static DWORD checkReadAttributes(const std::filesystem::path& path);
    // Whether the calling thread may list the folder at path.
    static DWORD checkList(const std::filesystem::path& folder);
    // The descriptor of a new entry at path made by the calling thread: the
    // caller's explicit one (attributes may be null) and what it inherits.
    static DWORD descriptorForNew(const std::filesystem::path& path, bool isFolder,
                                  const SECURITY_ATTRIBUTES* attributes,
                                  DescriptorModel& descriptor);
    // Stores descriptor as the entry's own, by an open descriptor or a path.
    static DWORD storeFd(int fd, const DescriptorModel& descriptor);
    static DWORD store(const std::filesystem::path& path, const DescriptorModel& descriptor);
};

// The store of SE_FILE_OBJECT descriptors for GetSecurityInfo and
// SetSecurityInfo, and their named forms (any file or folder name).
ObjectSecurityStore& fileSecurityStore() noexcept;

} // namespace win
