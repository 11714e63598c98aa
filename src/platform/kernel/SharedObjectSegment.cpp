/*
 * Maps a file of the machine folder that holds a fixed table of named mutexes and events shared
 * between processes. forCurrentMachine hands out one mapping per file, and all work on the slots
 * goes through a Guard, which holds the process-shared lock for its lifetime. A slot lives as long
 * as it has openers; dead processes are weeded out when a slot is looked up by name, is closed or
 * is needed for something new. Changes bump one counter for the whole table, and waiters sleep on
 * that counter as a futex, so a wake-up says only that something changed and each waiter must
 * check its own object again.
 */
#include "platform/kernel/SharedObjectSegment.h"

#include "platform/WinError.h"
#include "platform/kernel/Debugger.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LinuxTasks.h"
#include "platform/machine/MachineFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {

// Lies at the start of the mapping, and the slots begin 4096 bytes in, so it must stay within that
// size. Processes share this layout directly: a change to it needs a new kVersion.
struct SharedObjectSegment::Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t slotCount;
    std::uint32_t slotSize;
    pthread_mutex_t lock;
    std::uint32_t changeCounter; // the futex word
    std::uint32_t sleepers;      // waiters asleep on it (may overcount after a crash)
};

namespace {

constexpr std::uint32_t kMagic = 0x4A424F43; // "COBJ"
constexpr std::uint32_t kVersion = 1;

constexpr std::size_t segmentSize() noexcept {
    return 4096 + sizeof(SharedObjectSlot) * SharedObjectSegment::kSlotCount;
}

// Every object is stored with a self-relative descriptor, whose header alone
// is 20 bytes.
constexpr std::uint32_t kDescriptorHeaderBytes = 20;

// The private futex flag is left out on purpose, as sleepers and wakers may be in different
// processes.
int futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) noexcept {
    return static_cast<int>(::syscall(SYS_futex, word, op, value, timeout, nullptr, 0));
}

std::uint32_t atomicLoad(const std::uint32_t& word) noexcept {
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

bool initialiseLock(pthread_mutex_t& lock) noexcept {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return false;
    }
    // Process-shared lets other processes use the mutex through their own mappings. Robust makes
    // the next locker get EOWNERDEAD when a holder has died, instead of waiting forever.
    const bool ready = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                       pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                       pthread_mutex_init(&lock, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ready;
}

// Holds an flock on the file while the segment is sized and its header made,
// so two processes that map it first at the same time agree.
class FileLock {
public:
    explicit FileLock(int fd) noexcept : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

} // namespace

// Other processes write these fields, so the lengths and counts are checked against their arrays
// before anyone relies on them. A free slot needs no descriptor; a used one needs at least its
// 20-byte header.
bool SharedObjectSlot::isSound() const noexcept {
    const bool knownKind = kind == SharedObjectKind::Free || kind == SharedObjectKind::Mutex ||
                           kind == SharedObjectKind::Event;
    if (!knownKind || nameLength > kMaxNameLength || openerCount > kMaxOpeners) {
        return false;
    }
    return kind == SharedObjectKind::Free ||
           (descriptorLength >= kDescriptorHeaderBytes && descriptorLength <= kMaxDescriptorBytes);
}

bool SharedObjectSlot::ownedByCallingThread() const noexcept {
    if (recursion == 0) {
        return false;
    }
    const LinuxTasks::Identity self = LinuxTasks::currentThread();
    // The start time tells the owner apart from a later thread that was given the same ids.
    return ownerPid == self.pid && ownerTid == self.tid && ownerStartTime == self.startTime;
}

SharedObjectSegment::SharedObjectSegment(void* base, std::size_t size) noexcept
    : base_(base), size_(size) {}

SharedObjectSegment::~SharedObjectSegment() {
    ::munmap(base_, size_);
}

SharedObjectSegment::Header& SharedObjectSegment::header() const noexcept {
    return *static_cast<Header*>(base_);
}

SharedObjectSlot* SharedObjectSegment::slots() const noexcept {
    return reinterpret_cast<SharedObjectSlot*>(static_cast<char*>(base_) + 4096);
}

std::shared_ptr<SharedObjectSegment> SharedObjectSegment::map(const std::string& file) noexcept {
    // Created with the usual permissions less the umask: other accounts share
    // the objects only where the machine folder's owner allows it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(translateErrno(errno));
        return nullptr;
    }
    void* base = MAP_FAILED;
    {
        const FileLock locked(fd);
        struct stat status {};
        // The file is only ever grown, never cut, since other processes may have it mapped. The
        // added bytes read as zero.
        if (::fstat(fd, &status) == 0 &&
            (static_cast<std::size_t>(status.st_size) >= segmentSize() ||
             ::ftruncate(fd, static_cast<off_t>(segmentSize())) == 0)) {
            base = ::mmap(nullptr, segmentSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (base == MAP_FAILED) {
            SetLastError(translateErrno(errno));
            ::close(fd);
            return nullptr;
        }
        auto& header = *static_cast<Header*>(base);
        // Zero means that no process has finished the header. The magic is written last, so if a
        // process dies halfway it stays 0 and the next one starts the header again.
        if (header.magic == 0) {
            header.version = kVersion;
            header.slotCount = kSlotCount;
            header.slotSize = sizeof(SharedObjectSlot);
            if (!initialiseLock(header.lock)) {
                ::munmap(base, segmentSize());
                ::close(fd);
                SetLastError(ERROR_GEN_FAILURE);
                return nullptr;
            }
            __atomic_store_n(&header.magic, kMagic, __ATOMIC_RELEASE);
        }
        // A file with another layout is refused and left unchanged, as other processes may be
        // using it.
        if (header.magic != kMagic || header.version != kVersion ||
            header.slotCount != kSlotCount || header.slotSize != sizeof(SharedObjectSlot)) {
            ::munmap(base, segmentSize());
            ::close(fd);
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
    }
    ::close(fd);
    try {
        return std::shared_ptr<SharedObjectSegment>(new SharedObjectSegment(base, segmentSize()));
    } catch (...) {
        ::munmap(base, segmentSize());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// The mutex is held across map, so two threads cannot map the same file twice. A failed mapping is
// not remembered and the next call tries again; a successful one stays for the life of the
// process.
std::shared_ptr<SharedObjectSegment> SharedObjectSegment::forCurrentMachine() noexcept {
    static std::mutex lock;
    static auto* const segments = new std::map<std::string, std::shared_ptr<SharedObjectSegment>>;
    try {
        const std::string file = (MachineFolder::ensureExists() / "objects.shm").string();
        const std::lock_guard guard(lock);
        auto found = segments->find(file);
        if (found != segments->end()) {
            return found->second;
        }
        std::shared_ptr<SharedObjectSegment> segment = map(file);
        if (segment != nullptr) {
            segments->emplace(file, segment);
        }
        return segment;
    } catch (const std::filesystem::filesystem_error& error) {
        SetLastError(translateErrno(error.code().value()));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return nullptr;
}

SharedObjectSegment::Guard::Guard(SharedObjectSegment& segment) noexcept : segment_(segment) {
    // A process that died holding the lock left at most one slot half-changed;
    // every change is a few stores, so the table is taken as it stands.
    if (pthread_mutex_lock(&segment_.header().lock) == EOWNERDEAD) {
        // Without this call the unlock would leave the mutex permanently unusable for every
        // process.
        pthread_mutex_consistent(&segment_.header().lock);
    }
}

SharedObjectSegment::Guard::~Guard() {
    Header& header = segment_.header();
    // sleepers is read while the lock is still held, but the wake comes after the unlock, so the
    // woken threads do not run straight into a held lock. All of them are woken because they share
    // one word and the change may concern any of them.
    const bool wake = wake_ && header.sleepers != 0;
    pthread_mutex_unlock(&header.lock);
    if (wake) {
        futex(&header.changeCounter, FUTEX_WAKE, INT_MAX, nullptr);
    }
}

SharedObjectSlot& SharedObjectSegment::Guard::slot(std::uint32_t index) noexcept {
    return segment_.slots()[index];
}

// A handle remembers the index and the generation. Once slot 5 at generation 2 is freed, its
// generation is 3, so a stale (5, 2) gets null even when the slot holds a new object.
SharedObjectSlot* SharedObjectSegment::Guard::liveSlot(std::uint32_t index,
                                                       std::uint32_t generation) noexcept {
    if (index >= kSlotCount) {
        return nullptr;
    }
    SharedObjectSlot& found = slot(index);
    if (found.kind == SharedObjectKind::Free || found.generation != generation) {
        return nullptr;
    }
    if (!found.isSound()) {
        reportDamaged(index);
        return nullptr;
    }
    return &found;
}

void SharedObjectSegment::Guard::reportDamaged(std::uint32_t index) noexcept {
    const SharedObjectSlot& entry = slot(index);
    char line[256];
    std::snprintf(line, sizeof line,
                  "objects.shm: slot %u is damaged (kind %u, name length %u, descriptor length "
                  "%u, openers %u); its object is refused\n",
                  index, static_cast<unsigned>(entry.kind), entry.nameLength,
                  entry.descriptorLength, entry.openerCount);
    OutputDebugStringA(line);
}

// Closes the gaps in place: A, dead B, C becomes A, C with a count of 2. kept never passes i, so
// no entry is overwritten before it is read. The second bound keeps a damaged count from running
// past the array.
void SharedObjectSegment::Guard::pruneDeadOpeners(SharedObjectSlot& entry) noexcept {
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < entry.openerCount && i < SharedObjectSlot::kMaxOpeners; ++i) {
        const SharedObjectOpener& opener = entry.openers[i];
        if (LinuxTasks::isRunning(opener.pid, opener.pid, opener.startTime)) {
            entry.openers[kept++] = opener;
        }
    }
    entry.openerCount = kept;
}

void SharedObjectSegment::Guard::freeSlot(SharedObjectSlot& entry) noexcept {
    // The generation must survive the wipe, or old handles would match the slot's next object.
    const std::uint32_t generation = entry.generation + 1;
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    entry.generation = generation;
}

// Answers the slot's index, -1 when no object has the name, or kDamaged when the object exists but
// cannot be used. An empty name stands for an unnamed object and never matches.
int SharedObjectSegment::Guard::findByName(std::u16string_view name) noexcept {
    if (name.empty()) {
        return -1;
    }
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        SharedObjectSlot& entry = slot(i);
        if (entry.kind == SharedObjectKind::Free) {
            continue;
        }
        if (entry.nameLength > SharedObjectSlot::kMaxNameLength) {
            // Its name cannot be told, so it answers no name; it is reported
            // on every look-up that passes it.
            reportDamaged(i);
            continue;
        }
        if (entry.nameView() != name) {
            continue;
        }
        // A count above the limit skips the pruning, which would bring it back into range and hide
        // the damage from isSound below.
        if (entry.openerCount <= SharedObjectSlot::kMaxOpeners) {
            pruneDeadOpeners(entry);
            if (entry.openerCount == 0) {
                // Every process that held it has died: the object is gone,
                // and any damage with it.
                freeSlot(entry);
                return -1;
            }
        }
        if (!entry.isSound()) {
            reportDamaged(i);
            return kDamaged;
        }
        return static_cast<int>(i);
    }
    return -1;
}

// Answers -1 for a name that is too long as well as for a full table. Before letting go of the
// guard, the caller must add an opener, or the next search may reclaim the slot, and store a
// descriptor, or isSound will reject it.
int SharedObjectSegment::Guard::allocate(SharedObjectKind kind, std::u16string_view name) noexcept {
    if (name.size() > SharedObjectSlot::kMaxNameLength) {
        return -1;
    }
    int chosen = -1;
    for (std::uint32_t i = 0; i < kSlotCount && chosen < 0; ++i) {
        if (slot(i).kind == SharedObjectKind::Free) {
            chosen = static_cast<int>(i);
        }
    }
    // Reached only when no slot is free, because it asks for each opener whether its process still
    // runs.
    for (std::uint32_t i = 0; i < kSlotCount && chosen < 0; ++i) {
        SharedObjectSlot& entry = slot(i);
        pruneDeadOpeners(entry);
        if (entry.openerCount == 0) {
            freeSlot(entry);
            chosen = static_cast<int>(i);
        }
    }
    if (chosen < 0) {
        return -1;
    }
    SharedObjectSlot& entry = slot(static_cast<std::uint32_t>(chosen));
    // Wipes a free slot too, so each allocation moves the generation on; a slot reclaimed just
    // above moves by two, for example from 7 to 9.
    freeSlot(entry);
    entry.kind = kind;
    entry.nameLength = static_cast<std::uint32_t>(name.size());
    std::copy(name.begin(), name.end(), entry.name);
    return chosen;
}

// Each process has one entry with a count of its handles, so three handles in one process use one
// of the kMaxOpeners places. False means the places are still all taken after dead processes were
// removed. The index is not checked here.
bool SharedObjectSegment::Guard::addOpener(std::uint32_t index) noexcept {
    SharedObjectSlot& entry = slot(index);
    if (entry.openerCount > SharedObjectSlot::kMaxOpeners) {
        return false;
    }
    const int pid = LinuxTasks::currentProcessId();
    for (std::uint32_t i = 0; i < entry.openerCount; ++i) {
        if (entry.openers[i].pid == pid) {
            ++entry.openers[i].handles;
            return true;
        }
    }
    if (entry.openerCount == SharedObjectSlot::kMaxOpeners) {
        pruneDeadOpeners(entry);
        if (entry.openerCount == SharedObjectSlot::kMaxOpeners) {
            return false;
        }
    }
    entry.openers[entry.openerCount++] = {pid, 1, LinuxTasks::startTime(pid, pid)};
    return true;
}

void SharedObjectSegment::Guard::removeOpener(std::uint32_t index) noexcept {
    SharedObjectSlot& entry = slot(index);
    if (entry.openerCount > SharedObjectSlot::kMaxOpeners) {
        return; // damaged: refused by every look-up, and left as it is
    }
    const int pid = LinuxTasks::currentProcessId();
    for (std::uint32_t i = 0; i < entry.openerCount; ++i) {
        if (entry.openers[i].pid == pid && --entry.openers[i].handles == 0) {
            // The last entry fills the gap, as order does not matter: removing A from A, B, C
            // leaves C, B.
            entry.openers[i] = entry.openers[--entry.openerCount];
            break;
        }
    }
    pruneDeadOpeners(entry);
    if (entry.openerCount == 0) {
        freeSlot(entry);
        // A waiter in another process may be waiting on it still.
        notifyChange();
    }
}

void SharedObjectSegment::Guard::notifyChange() noexcept {
    // Bumped while the lock is held. A waiter that has unlocked but is not yet asleep then finds a
    // different value, and its FUTEX_WAIT returns at once instead of missing the change.
    __atomic_add_fetch(&segment_.header().changeCounter, 1, __ATOMIC_RELEASE);
    wake_ = true;
}

// Lets go of the lock while asleep and holds it again on return. Other processes may have freed or
// reused slots meanwhile, so the caller must fetch its slot anew with liveSlot. True means that
// something in the table changed, not necessarily the caller's object.
bool SharedObjectSegment::Guard::sleepUntilChange(std::uint32_t timeoutMs) noexcept {
    Header& header = segment_.header();
    // Read before the unlock, so any change made from then on differs from seen.
    const std::uint32_t seen = atomicLoad(header.changeCounter);
    ++header.sleepers;
    // Changes made so far must reach their sleepers before this one sleeps.
    const bool wake = wake_;
    wake_ = false;
    pthread_mutex_unlock(&header.lock);
    if (wake) {
        futex(&header.changeCounter, FUTEX_WAKE, INT_MAX, nullptr);
    }
    // 1500 ms becomes 1 second and 500 * 1000000 = 500000000 nanoseconds, which keeps the second
    // field below one second as the kernel demands.
    const timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                           static_cast<long>(timeoutMs % 1000) * 1000000L};
    // The result is not needed: a wake, a time-out and a signal all end here, and the counter
    // tells whether anything changed.
    futex(&header.changeCounter, FUTEX_WAIT, seen, &timeout);
    if (pthread_mutex_lock(&header.lock) == EOWNERDEAD) {
        pthread_mutex_consistent(&header.lock);
    }
    // The test keeps the unsigned count from wrapping below zero.
    if (header.sleepers != 0) {
        --header.sleepers;
    }
    return atomicLoad(header.changeCounter) != seen;
}

} // namespace win
