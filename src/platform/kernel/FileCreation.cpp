#include "platform/kernel/FileCreation.h"

#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileSecurity.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win {
namespace {

// The private name of a creation under way in path's folder.
std::filesystem::path stagingPathFor(const std::filesystem::path& path) {
    unsigned char bytes[8] = {};
    // Unguessable, so nobody can take the name first; a short read only
    // makes a collision, which the O_EXCL or mkdir then reports.
    [[maybe_unused]] const ssize_t filled = ::getrandom(bytes, sizeof bytes, 0);
    std::string name(FileCreation::kStagingPrefix);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const unsigned char byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0xF];
    }
    return path.parent_path() / name;
}

// Security and attributes on the unfinished file; a file system without
// extended attributes leaves the file with none, as it would any file.
void describe(int fd, const DescriptorModel& descriptor, DWORD attributes) {
    FileSecurity::storeFd(fd, descriptor);
    FileAttributeStore::storeFd(fd, attributes);
}

bool unnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Links the unnamed file of fd to path, never replacing.
int linkUnnamed(int fd, const std::filesystem::path& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        return errno;
    }
    // Without the right to link by descriptor, through its /proc name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

int createUnderStagingName(const std::filesystem::path& path, const DescriptorModel& descriptor,
                           DWORD attributes) {
    const std::filesystem::path staging = stagingPathFor(path);
    UniqueFd fd(::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) {
        return -1;
    }
    describe(fd.get(), descriptor, attributes);
    const int linked = ::link(staging.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(staging.c_str());
    if (linked != 0) {
        errno = linked;
        return -1;
    }
    return fd.release();
}

} // namespace

int FileCreation::createFile(const std::filesystem::path& path, const DescriptorModel& descriptor,
                             DWORD attributes) {
    UniqueFd fd(::open(path.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        return unnamedFilesUnsupported(errno) ? createUnderStagingName(path, descriptor, attributes)
                                              : -1;
    }
    describe(fd.get(), descriptor, attributes);
    if (const int error = linkUnnamed(fd.get(), path)) {
        errno = error;
        return -1;
    }
    return fd.release();
}

int FileCreation::createFolder(const std::filesystem::path& path,
                               const DescriptorModel* descriptor) {
    if (descriptor == nullptr) {
        return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    }
    const std::filesystem::path staging = stagingPathFor(path);
    if (::mkdir(staging.c_str(), 0777) != 0) {
        return errno;
    }
    FileSecurity::store(staging, *descriptor);
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = errno;
    ::rmdir(staging.c_str());
    if (error != EINVAL) {
        return error;
    }
    // A file system that cannot rename without replacing: the folder is made
    // in place and has its descriptor a moment later.
    if (::mkdir(path.c_str(), 0777) != 0) {
        return errno;
    }
    FileSecurity::store(path, *descriptor);
    return 0;
}

bool FileCreation::isStagingName(std::string_view name) noexcept {
    return name.starts_with(kStagingPrefix);
}

} // namespace win
