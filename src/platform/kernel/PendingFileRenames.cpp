/*
 * Keeps a list of file moves and deletions on disk and performs them later. Adding an entry turns
 * two strings into counted little-endian records at the end of the list file, while listing and
 * carrying out read the whole file and parse it back. The three public calls all go through
 * openLocked, and the descriptor it returns holds the lock until it is closed at the end of the
 * call. A static initialiser registers the carrying out with the machine's restart.
 */
#include "platform/kernel/PendingFileRenames.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/Files.h"
#include "platform/machine/MachineFolder.h"
#include "platform/machine/MachineRestart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace win {
namespace {

std::filesystem::path listPath() {
    return MachineFolder::path() / "pending-file-renames";
}

// Writes the low 32 bits, lowest byte first: a count of 258 (0x102) becomes 02 01 00 00. takeText
// rebuilds it from the highest byte down, so the two must change together.
void putCount(std::string& out, std::size_t count) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((count >> shift) & 0xFF));
    }
}

void putText(std::string& out, const std::u16string& text) {
    putCount(out, text.size());
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

// Reads one counted text at offset; false when the bytes end early.
bool takeText(const std::string& bytes, std::size_t& offset, std::u16string& text) {
    // offset never passes the end of bytes, so this unsigned subtraction cannot wrap.
    if (bytes.size() - offset < 4) {
        return false;
    }
    std::size_t count = 0;
    for (int index = 3; index >= 0; --index) {
        count = (count << 8) | static_cast<unsigned char>(bytes[offset + index]);
    }
    offset += 4;
    // Halving the bytes left, rather than doubling count, keeps a huge damaged count from
    // overflowing, and the check comes before the resize so that such a count allocates nothing.
    if ((bytes.size() - offset) / 2 < count) {
        return false;
    }
    text.resize(count);
    for (std::size_t index = 0; index < count; ++index, offset += 2) {
        text[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[offset]) |
                                            (static_cast<unsigned char>(bytes[offset + 1]) << 8));
    }
    return true;
}

// The list file, opened and locked; -1 when it cannot be.
UniqueFd openLocked(bool create) {
    std::error_code ignored;
    if (create) {
        std::filesystem::create_directories(MachineFolder::path(), ignored);
    }
    // Without O_CREAT a missing list fails with ENOENT, which carryOut takes to mean that nothing
    // is pending.
    UniqueFd fd(::open(listPath().c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644));
    if (fd.get() < 0) {
        return fd;
    }
    // The zeroed start and length cover the file from its beginning to whatever its end becomes,
    // appended records included. Open-file-description locks also need l_pid to be zero.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to this open description, not to the process, so two threads that each open
    // the list exclude each other too. A wait broken by a signal is taken up again.
    while (::fcntl(fd.get(), F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) {
            return UniqueFd();
        }
    }
    return fd;
}

std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

std::vector<PendingFileRenames::Entry> parse(const std::string& bytes) {
    std::vector<PendingFileRenames::Entry> entries;
    std::size_t offset = 0;
    PendingFileRenames::Entry entry;
    // A record cut short by a crash while it was appended is dropped.
    while (takeText(bytes, offset, entry.source) && takeText(bytes, offset, entry.target)) {
        entries.push_back(entry);
    }
    return entries;
}

// An empty target means deletion: the source is tried as a file first, then as a directory.
// Results are ignored so that one failing entry does not stop those after it.
void carryOutOne(const PendingFileRenames::Entry& entry) {
    if (!entry.target.empty()) {
        MoveFileExW(entry.source.c_str(), entry.target.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (!DeleteFileW(entry.source.c_str())) {
        RemoveDirectoryW(entry.source.c_str());
    }
}

DWORD carryOutAtRestart() {
    return PendingFileRenames::carryOut();
}

// The restart of the machine carries the list out, as a boot of Windows does.
[[maybe_unused]] const bool gPendingRenamesAtRestart =
    (machine::onRestart(carryOutAtRestart), true);

} // namespace

DWORD PendingFileRenames::add(const std::u16string& source, const std::u16string& target) {
    const UniqueFd fd = openLocked(true);
    if (fd.get() < 0) {
        return translateErrno(errno);
    }
    // The record is built whole before writing; source "A" with an empty target gives 4 + 2 + 4 =
    // 10 bytes.
    std::string record;
    putText(record, source);
    putText(record, target);
    std::size_t written = 0;
    ::lseek(fd.get(), 0, SEEK_END);
    // write may accept part of the record, so the loop continues from the first byte not yet
    // written.
    while (written < record.size()) {
        const ssize_t count = ::write(fd.get(), record.data() + written, record.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? translateErrno(errno) : ERROR_DISK_FULL;
        }
        written += static_cast<std::size_t>(count);
    }
    // Success is reported after fsync, since the entry has to outlast this process.
    return ::fsync(fd.get()) == 0 ? 0 : translateErrno(errno);
}

std::vector<PendingFileRenames::Entry> PendingFileRenames::list() {
    const UniqueFd fd = openLocked(false);
    return fd.get() < 0 ? std::vector<Entry>() : parse(readAll(fd.get()));
}

DWORD PendingFileRenames::carryOut() {
    // The lock is held from the reading to the truncation, so a record another process adds
    // meanwhile waits and lands in the emptied list instead of being cut off unread.
    const UniqueFd fd = openLocked(false);
    if (fd.get() < 0) {
        return errno == ENOENT ? 0 : translateErrno(errno); // no list: nothing pending
    }
    for (const Entry& entry : parse(readAll(fd.get()))) {
        carryOutOne(entry);
    }
    // Emptied rather than removed: a process waiting for the lock holds this file.
    return ::ftruncate(fd.get(), 0) == 0 ? 0 : translateErrno(errno);
}

} // namespace win
