/*
 * Keeps a small record on disk for each handle that is to delete its file, and later deletes files
 * whose holders are gone. add tags the open file with a random id and writes a record named by
 * that id; remove drops the record once the handle has closed. settle walks the record folder and
 * deletes a file only when its device, inode and tag match the record and no share-mode lock is
 * left on it. All state lives in the folder and in the extended attribute, so processes share it
 * without common memory.
 */
#include "platform/kernel/DeleteOnCloseRecords.h"

#include "platform/kernel/FileCalls.h"
#include "platform/kernel/ShareModeLock.h"
#include "platform/machine/MachineFolder.h"
#include "platform/machine/MachineRestart.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

namespace win {
namespace {

constexpr const char* kTagName = "user.corvane.delete-on-close";
// Hexadecimal digits in an id. The length also tells a finished record from its staging file,
// whose name is four characters longer.
constexpr std::size_t kIdLength = 32;
constexpr std::size_t kMaxRecordBytes = 8192;

std::filesystem::path recordFolder() {
    return MachineFolder::path() / "delete-on-close";
}

// Turns 16 random bytes into 32 hexadecimal digits, high half first, so 0x3F gives "3f". A failed
// or short read gives an empty id, which add takes as failure.
std::string newId() {
    unsigned char bytes[kIdLength / 2] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : bytes) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0xF];
    }
    return id;
}

// "<device> <inode>\n<path>": written whole to a private name and renamed,
// so a settlement never reads half a record.
bool writeRecord(const std::filesystem::path& record, const struct stat& status,
                 const std::filesystem::path& path) {
    char head[64];
    const int length = std::snprintf(head, sizeof head, "%" PRIu64 " %" PRIu64 "\n",
                                     static_cast<std::uint64_t>(status.st_dev),
                                     static_cast<std::uint64_t>(status.st_ino));
    const std::string bytes = std::string(head, static_cast<std::size_t>(length)) + path.native();
    // The staging file lies in the same folder because rename replaces atomically only within one
    // file system. Its 36-character name keeps settle from taking it for a record.
    const std::filesystem::path staging = record.native() + ".new";
    UniqueFd fd(::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return false;
    }
    if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        ::unlink(staging.c_str());
        return false;
    }
    return ::rename(staging.c_str(), record.c_str()) == 0;
}

struct Record {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::filesystem::path path;
};

// The first newline ends the numbers and everything after it is the path, so a path that itself
// holds a newline is not cut there. From "2049 77", a newline and "/tmp/a" it gets device 2049,
// inode 77 and "/tmp/a".
bool readRecord(const std::filesystem::path& record, Record& out) {
    UniqueFd fd(::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        return false;
    }
    std::string bytes(kMaxRecordBytes, '\0');
    const ssize_t length = ::read(fd.get(), bytes.data(), bytes.size());
    if (length <= 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string::npos ||
        std::sscanf(bytes.c_str(), "%" SCNu64 " %" SCNu64, &out.device, &out.inode) != 2) {
        return false;
    }
    out.path = bytes.substr(newline + 1);
    return !out.path.empty();
}

// Whether any handle of any process still holds the file of fd.
bool heldByAnyHandle(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = ShareModeLock::kBase;
    probe.l_len = 6;
    // The probe only asks and takes no lock. A failed fcntl counts as held, so doubt keeps both
    // file and record for a later settlement.
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// A tag of another length never matches: a longer one makes the call fail, a shorter one gives a
// smaller count. add overwrites an earlier tag, so of several ids given to one file the latest
// matches.
bool taggedWith(int fd, const std::string& id) {
    char tag[kIdLength] = {};
    return ::fgetxattr(fd, kTagName, tag, sizeof tag) == static_cast<ssize_t>(kIdLength) &&
           std::string(tag, kIdLength) == id;
}

// Settles one record: false while a handle still holds its file.
bool settleRecord(const std::filesystem::path& record, const std::string& id) {
    Record found;
    if (!readRecord(record, found)) {
        return true; // a record being written has its ".new" name; this is junk
    }
    // The open must not reach past the path or hang: a link now lying there is not followed, and a
    // FIFO does not block.
    UniqueFd fd(::open(found.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() >= 0) {
        struct stat status {};
        // Another file may have taken the path since the record was written. It then fails this
        // comparison and stays, and just the record goes.
        const bool same = ::fstat(fd.get(), &status) == 0 &&
                          static_cast<std::uint64_t>(status.st_dev) == found.device &&
                          static_cast<std::uint64_t>(status.st_ino) == found.inode;
        if (same && heldByAnyHandle(fd.get())) {
            return false;
        }
        if (same && taggedWith(fd.get(), id)) {
            ::unlink(found.path.c_str());
        }
    }
    return true;
}

DWORD settleOnRestart() {
    return DeleteOnCloseRecords::settle();
}

// A restart settles what any process left, also one that never opened such a
// file itself.
[[maybe_unused]] const bool gSettlesOnRestart = [] {
    machine::onRestart(&settleOnRestart);
    return true;
}();

} // namespace

std::string DeleteOnCloseRecords::add(int fd, const std::filesystem::path& path) {
    struct stat status {};
    std::string id = newId();
    if (id.empty() || ::fstat(fd, &status) != 0 ||
        ::fsetxattr(fd, kTagName, id.data(), id.size(), 0) != 0) {
        return {};
    }
    const std::filesystem::path folder = recordFolder();
    // A settlement removes the folder when it empties it; a record written
    // just then finds it gone and makes it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::mkdir(folder.c_str(), 0700);
        if (writeRecord(folder / id, status, path)) {
            return id;
        }
        if (errno != ENOENT) {
            break;
        }
    }
    return {};
}

void DeleteOnCloseRecords::remove(const std::string& id) noexcept {
    if (!id.empty()) {
        ::unlink((recordFolder() / id).c_str());
    }
}

DWORD DeleteOnCloseRecords::settle() noexcept {
    try {
        const std::filesystem::path folder = recordFolder();
        std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
        if (directory == nullptr) {
            return 0;
        }
        // Names are gathered before anything is unlinked, because readdir promises nothing
        // definite about entries removed during the walk.
        std::vector<std::string> ids;
        while (const dirent* entry = ::readdir(directory.get())) {
            const std::string_view name(entry->d_name);
            if (name.size() == kIdLength) {
                ids.emplace_back(name);
            }
        }
        bool kept = false;
        for (const std::string& id : ids) {
            if (settleRecord(folder / id, id)) {
                ::unlink((folder / id).c_str());
            } else {
                kept = true;
            }
        }
        if (!kept) {
            // Fails while a record is there; a look then costs one failed open.
            ::rmdir(folder.c_str());
        }
    } catch (...) {
        // Nothing is lost by settling later.
    }
    return 0;
}

} // namespace win
