// The named mutexes and events of one emulated machine, shared by every
// process that uses that machine: a file "objects.shm" in the machine folder,
// mapped by each process. One process-shared robust pthread mutex guards the
// whole table; a 32-bit change counter is the futex word every waiter sleeps
// on, bumped and woken by each change of state (a release, a set, an
// abandonment), so waiters sleep until something changed or their time ends.
//
// Layout (native, the file is never read by another machine):
//
// | part   | contents                                                     |
// |--------|--------------------------------------------------------------|
// | header | magic, version, slot count, lock, change counter, sleepers   |
// | slots  | kSlotCount SharedObjectSlot records, each one object or free |
//
// An object lives while a living process has a handle to it: each slot keeps
// the processes that hold handles (pid, start time, count); processes that
// died without closing are pruned whenever the table needs room or an object
// is looked up, so a killed process never keeps an object alive.
//
// The segment follows the machine folder: forCurrentMachine() maps the file of
// the folder in force now, and each handle keeps the segment it was made in.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace win {

enum class SharedObjectKind : std::uint32_t { Free = 0, Mutex = 1, Event = 2 };

struct SharedObjectOpener {
    std::int32_t pid;
    std::uint32_t handles;
    std::uint64_t startTime; // with the pid, so a reused pid is not taken for it
};

struct SharedObjectSlot {
    static constexpr std::size_t kMaxNameLength = 260;
    static constexpr std::size_t kMaxDescriptorBytes = 512;
    static constexpr std::size_t kMaxOpeners = 64;

    SharedObjectKind kind;
    std::uint32_t generation; // changes each time the slot is freed
    std::uint32_t nameLength; // 0: an unnamed object
    char16_t name[kMaxNameLength];
    // Mutex: the owning thread (pid 0 when free), its start time, the number
    // of times it holds the mutex.
    std::int32_t ownerPid;
    std::int32_t ownerTid;
    std::uint64_t ownerStartTime;
    std::uint32_t recursion;
    // Event.
    std::uint32_t manualReset;
    std::uint32_t signalled;
    std::uint32_t descriptorLength;
    std::uint8_t descriptor[kMaxDescriptorBytes];
    std::uint32_t openerCount;
    SharedObjectOpener openers[kMaxOpeners];

    // The stored name; never reaches past the array, whatever nameLength says.
    std::u16string_view nameView() const noexcept {
        return {name, nameLength <= kMaxNameLength ? nameLength : kMaxNameLength};
    }
    // Whether the kind is known and every length and count lies within its
    // array. Every process of the machine writes the segment, so a slot is
    // read as untrusted input: a slot that is not sound is refused, never
    // followed.
    bool isSound() const noexcept;
    // Whether the calling thread owns the mutex: its process, its thread id
    // and its start time, so a new thread that was given a dead owner's id is
    // not taken for it.
    bool ownedByCallingThread() const noexcept;
};

class SharedObjectSegment {
public:
    static constexpr std::uint32_t kSlotCount = 512;

    // The segment of the current machine folder, mapped on first use; null with
    // the last error set when the file cannot be made or mapped.
    static std::shared_ptr<SharedObjectSegment> forCurrentMachine() noexcept;

    ~SharedObjectSegment();
    SharedObjectSegment(const SharedObjectSegment&) = delete;
    SharedObjectSegment& operator=(const SharedObjectSegment&) = delete;

    // Holds the segment's lock; every access to a slot happens under one.
    class Guard {
    public:
        explicit Guard(SharedObjectSegment& segment) noexcept;
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        SharedObjectSlot& slot(std::uint32_t index) noexcept;
        // The slot of index when it still holds the object of generation and
        // is sound (a damaged one is reported and answered as gone).
        SharedObjectSlot* liveSlot(std::uint32_t index, std::uint32_t generation) noexcept;

        // What findByName answers for a slot of the name that is damaged.
        static constexpr int kDamaged = -2;
        // The slot of a named object, -1 when there is none, or kDamaged (the
        // damage is reported to debugger output).
        int findByName(std::u16string_view name) noexcept;
        // A free slot, made ready for an object of kind; -1 when the table is
        // full even after pruning.
        int allocate(SharedObjectKind kind, std::u16string_view name) noexcept;

        // Counts one more handle of the calling process; false when the slot
        // has no room for another process.
        bool addOpener(std::uint32_t index) noexcept;
        // Counts one handle less; the slot is freed when no living process has
        // a handle left.
        void removeOpener(std::uint32_t index) noexcept;

        // Waiters must look again; they are woken when the guard ends.
        void notifyChange() noexcept;
        // Releases the lock until the state changes or timeoutMs passes (it may
        // also end early), then takes it again; true when something changed.
        bool sleepUntilChange(std::uint32_t timeoutMs) noexcept;

    private:
        void reportDamaged(std::uint32_t index) noexcept;
        void pruneDeadOpeners(SharedObjectSlot& slot) noexcept;
        void freeSlot(SharedObjectSlot& slot) noexcept;

        SharedObjectSegment& segment_;
        bool wake_ = false;
    };

private:
    struct Header;
    SharedObjectSegment(void* base, std::size_t size) noexcept;
    static std::shared_ptr<SharedObjectSegment> map(const std::string& file) noexcept;
    Header& header() const noexcept;
    SharedObjectSlot* slots() const noexcept;

    void* base_;
    std::size_t size_;
};

} // namespace win
