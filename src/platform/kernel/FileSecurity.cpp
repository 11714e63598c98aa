/*
 * Decides what the calling thread may do to a file by walking from its path up to a drive root,
 * reading the descriptor stored at each level, then renewing inheritance on the way back down. The
 * access checks test the thread against that result and, where the entry itself refuses a delete
 * or an attribute read, turn to its folder. No descriptor is kept between calls here, so each
 * check repeats the walk. A new entry's descriptor is only computed; storing it is a separate
 * call.
 */
#include "platform/kernel/FileSecurity.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/RealPath.h"
#include "platform/machine/MachineFolder.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SecurityInheritance.h"
#include "platform/security/ThreadIdentity.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

namespace win {
namespace {

// Changing this name would leave descriptors already stored unread: readOwn takes a missing
// attribute as none, and the entry falls back to inheritance alone.
constexpr const char* kDescriptorName = "user.corvane.sd";
// Full control 0x1F01FF less 0x0C0040, that is without WRITE_DAC, WRITE_OWNER and
// FILE_DELETE_CHILD; DELETE itself stays in.
constexpr ACCESS_MASK kModify = 0x001301BF;
constexpr ACCESS_MASK kReadAndExecute = 0x001200A9;
// Stored descriptors are small; anything larger is not one of ours.
constexpr ssize_t kMaxStoredBytes = 64 * 1024;

DescriptorModel rootDescriptor() {
    DescriptorModel model;
    model.owner = wellknown::localSystem();
    model.group = wellknown::localSystem();
    model.daclPresent = true;
    model.dacl = AclModel{};
    constexpr BYTE kInherit = CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE;
    const std::pair<Sid, ACCESS_MASK> entries[] = {{wellknown::localSystem(), FILE_ALL_ACCESS},
                                                   {wellknown::administrators(), FILE_ALL_ACCESS},
                                                   {wellknown::authenticatedUsers(), kModify},
                                                   {wellknown::users(), kReadAndExecute}};
    for (const auto& [trustee, mask] : entries) {
        model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, kInherit, mask, trustee);
    }
    return model;
}

// Paths compare element by element, so path must be normalised and free of a trailing separator:
// /m/drive_c/ does not equal /m/drive_c. A match ends the walk, and descriptors above it have no
// say.
bool isDriveRoot(const std::filesystem::path& path, const std::filesystem::path& systemDrive) {
    return path == path.root_path() || path == systemDrive ||
           path == (MachineFolder::path() / "drive_c").lexically_normal();
}

struct Level {
    std::filesystem::path path;
    std::optional<DescriptorModel> own;
    bool isFolder = true;
};

// The stored descriptor of path itself (a link has its own, which is none;
// it never answers for what it leads to), if any: a missing attribute (or a file
// system without them) is none, bytes that do not decode are an error.
DWORD readOwn(Level& level) {
    std::vector<BYTE> bytes(512);
    for (;;) {
        const ssize_t length =
            ::lgetxattr(level.path.c_str(), kDescriptorName, bytes.data(), bytes.size());
        if (length >= 0) {
            level.own =
                DescriptorBytes::parseSelfRelative(bytes.data(), static_cast<std::size_t>(length));
            return level.own ? 0 : ERROR_INVALID_SECURITY_DESCR;
        }
        if (errno != ERANGE) {
            const bool none = errno == ENODATA || errno == ENOTSUP || errno == EPERM;
            return none ? 0 : translateErrno(errno);
        }
        const ssize_t needed = ::lgetxattr(level.path.c_str(), kDescriptorName, nullptr, 0);
        if (needed < 0 || needed > kMaxStoredBytes) {
            return ERROR_INVALID_SECURITY_DESCR;
        }
        // A 600-byte value gets a 601-byte buffer. The extra byte keeps the size above 0 even if
        // the value has just become empty; a size of 0 would turn the next read into a length
        // query.
        bytes.resize(static_cast<std::size_t>(needed) + 1);
    }
}

// For an entry with nothing stored. The DACL starts present but empty, because in Windows an
// absent DACL means unrestricted access.
DescriptorModel inheritedOnly(const DescriptorModel& parent, bool isFolder) {
    DescriptorModel inherited;
    inherited.owner = parent.owner;
    inherited.group = parent.group;
    inherited.daclPresent = true;
    inherited.dacl = AclModel{};
    return SecurityInheritance::reinherit(inherited, parent, isFolder);
}

// Reads errno, so it must run straight after the set call, before anything else can overwrite it.
DWORD storeBytes(int status) {
    return status == 0 ? 0 : translateErrno(errno);
}

// Who asks for an access check or a new descriptor: the calling thread.
DWORD checkRights(const DescriptorModel& descriptor, ACCESS_MASK desired, ACCESS_MASK& granted) {
    return ObjectAccessCheck::checkForCallingThread(descriptor, desired, mappings::kFile, granted);
}

// Answers 0 when the folder holding path grants right. The path must not end in a separator:
// parent_path() of /a/b/ is /a/b, the entry itself.
DWORD folderGrants(const std::filesystem::path& path, ACCESS_MASK right) {
    DescriptorModel folder;
    if (const DWORD error = FileSecurity::effectiveDescriptor(path.parent_path(), folder)) {
        return error;
    }
    ACCESS_MASK granted = 0;
    return checkRights(folder, right, granted);
}

} // namespace

DWORD FileSecurity::effectiveDescriptor(const std::filesystem::path& path,
                                        DescriptorModel& descriptor) {
    // The chain from path up to its drive root, then the descriptors down.
    std::vector<Level> chain;
    const std::filesystem::path systemDrive = RealPath::systemDrive();
    // For /a/b/f outside the drive folders the chain becomes f, b, a, /. A failed read at any
    // level ends the lookup and leaves descriptor untouched.
    for (std::filesystem::path at = path.lexically_normal();;) {
        if (!at.empty() && at != at.root_path() && !at.has_filename()) {
            at = at.parent_path(); // a trailing separator
        }
        Level level;
        level.path = at;
        struct stat status {};
        // stat follows a link, so a link to a file counts as a file, although readOwn looks at the
        // link itself. An entry stat cannot reach, such as a dangling link, counts as a folder.
        level.isFolder = ::stat(at.c_str(), &status) != 0 || S_ISDIR(status.st_mode);
        if (const DWORD error = readOwn(level)) {
            return error;
        }
        chain.push_back(std::move(level));
        if (isDriveRoot(at, systemDrive) || at.parent_path() == at || at.empty()) {
            break;
        }
        at = at.parent_path();
    }
    // The root's stored descriptor is used as it is, having no parent to inherit from. The loop
    // starts just below it and goes down, since each level needs its parent's finished descriptor.
    DescriptorModel current = chain.back().own.value_or(rootDescriptor());
    for (auto level = chain.rbegin() + 1; level != chain.rend(); ++level) {
        current = level->own ? SecurityInheritance::reinherit(*level->own, current, level->isFolder)
                             : inheritedOnly(current, level->isFolder);
    }
    descriptor = std::move(current);
    return 0;
}

DWORD FileSecurity::grantOnOpen(const std::filesystem::path& path, ACCESS_MASK desired,
                                ACCESS_MASK& granted) {
    granted = 0;
    DescriptorModel descriptor;
    if (const DWORD error = effectiveDescriptor(path, descriptor)) {
        return error;
    }
    const DWORD error = checkRights(descriptor, desired, granted);
    // MAXIMUM_ALLOWED counts as wanting DELETE, so a check that succeeds without granting DELETE
    // still goes on to ask the folder.
    const bool deleteWanted = (desired & (DELETE | MAXIMUM_ALLOWED)) != 0;
    if ((error == 0 && (granted & DELETE) != 0) || !deleteWanted ||
        (error != 0 && error != ERROR_ACCESS_DENIED)) {
        return error;
    }
    // DELETE also comes from the folder's FILE_DELETE_CHILD.
    ACCESS_MASK others = 0;
    // If DELETE | FILE_READ_DATA (0x10001) is refused, rest is 0x1; when the object grants that
    // and the folder FILE_DELETE_CHILD, granted becomes 0x10001. Otherwise the first check's
    // result stands, which for MAXIMUM_ALLOWED can be a success.
    const ACCESS_MASK rest = desired & ~DELETE;
    if (checkRights(descriptor, rest, others) != 0 || folderGrants(path, FILE_DELETE_CHILD) != 0) {
        return error;
    }
    granted = others | DELETE;
    return 0;
}

// Looks only at the folder, so the entry need not exist yet.
DWORD FileSecurity::checkCreate(const std::filesystem::path& path, bool isFolder) {
    return folderGrants(path, isFolder ? FILE_ADD_SUBDIRECTORY : FILE_ADD_FILE);
}

DWORD FileSecurity::checkReadAttributes(const std::filesystem::path& path) {
    ACCESS_MASK granted = 0;
    const DWORD error = grantOnOpen(path, FILE_READ_ATTRIBUTES, granted);
    const std::filesystem::path normal = path.lexically_normal();
    // A root is its own parent_path(), so there is no folder to turn to and the refusal stands.
    if (error != ERROR_ACCESS_DENIED || normal == normal.parent_path()) {
        return error;
    }
    return folderGrants(normal, FILE_LIST_DIRECTORY) == 0 ? 0 : error;
}

DWORD FileSecurity::checkList(const std::filesystem::path& folder) {
    ACCESS_MASK granted = 0;
    return grantOnOpen(folder, FILE_LIST_DIRECTORY, granted);
}

DWORD FileSecurity::checkDelete(const std::filesystem::path& path) {
    ACCESS_MASK granted = 0;
    return grantOnOpen(path, DELETE, granted);
}

DWORD FileSecurity::descriptorForNew(const std::filesystem::path& path, bool isFolder,
                                     const SECURITY_ATTRIBUTES* attributes,
                                     DescriptorModel& descriptor) {
    DescriptorModel folder;
    if (const DWORD error = effectiveDescriptor(path.parent_path(), folder)) {
        return error;
    }
    std::optional<DescriptorModel> explicitDescriptor;
    // A null lpSecurityDescriptor counts as no explicit descriptor, but one that is given and
    // cannot be parsed fails the call instead of falling back to inheritance.
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
        explicitDescriptor = DescriptorBytes::parseInMemory(attributes->lpSecurityDescriptor);
        if (!explicitDescriptor) {
            return ERROR_INVALID_SECURITY_DESCR;
        }
    }
    descriptor = SecurityInheritance::forNewObject(
        &folder, explicitDescriptor ? &*explicitDescriptor : nullptr, isFolder,
        *ThreadIdentity::effectiveToken());
    return 0;
}

DWORD FileSecurity::storeFd(int fd, const DescriptorModel& descriptor) {
    const std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(descriptor);
    return storeBytes(::fsetxattr(fd, kDescriptorName, bytes.data(), bytes.size(), 0));
}

DWORD FileSecurity::store(const std::filesystem::path& path, const DescriptorModel& descriptor) {
    const std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(descriptor);
    // setxattr follows a link at path while readOwn reads the link itself, so the two reach the
    // same entry only when path is not a link.
    return storeBytes(::setxattr(path.c_str(), kDescriptorName, bytes.data(), bytes.size(), 0));
}

namespace {

class FileSecurityStore final : public ObjectSecurityStore {
public:
    DWORD read(HANDLE handle, DescriptorModel& descriptor, ACCESS_MASK& granted) override {
        const std::shared_ptr<FileObject> file = HandleTable::process().find<FileObject>(handle);
        if (file == nullptr) {
            return ERROR_INVALID_HANDLE;
        }
        granted = file->granted();
        return FileSecurity::effectiveDescriptor(file->path(), descriptor);
    }

    DWORD write(HANDLE handle, const DescriptorModel& descriptor) override {
        const std::shared_ptr<FileObject> file = HandleTable::process().find<FileObject>(handle);
        return file == nullptr ? ERROR_INVALID_HANDLE
                               : FileSecurity::storeFd(file->fd(), descriptor);
    }

    DWORD openNamed(std::u16string_view name, ACCESS_MASK access, HANDLE& handle) override {
        // A string_view need not end in NUL, which CreateFileW relies on, hence the copy.
        const std::u16string text(name);
        // Backup semantics let folders open too, and sharing all access avoids shutting out other
        // handles on the entry.
        handle = CreateFileW(text.c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }

    void closeNamed(HANDLE handle) override { CloseHandle(handle); }
};

} // namespace

ObjectSecurityStore& fileSecurityStore() noexcept {
    static FileSecurityStore store;
    return store;
}

} // namespace win
