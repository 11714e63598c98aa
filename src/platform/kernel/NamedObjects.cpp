/*
 * Implements the mutex and event calls on slots of a segment that is shared across the machine.
 * Create and open calls normalise the name, lock the segment through a Guard, find or allocate the
 * slot and wrap it in a handle that remembers the granted access. Later calls go from the handle
 * to its object, take a new Guard and ask for the slot again, since it may no longer be there.
 * Changes that could let a waiter continue are announced through the Guard. The last part returns
 * a filtered copy of an object's security descriptor.
 */
#include "platform/kernel/NamedObjects.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LinuxTasks.h"
#include "platform/kernel/NamedObjectAccess.h"
#include "platform/kernel/SharedSyncObject.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

using machine::FaultPoint;

// The name as the table keeps it, or false with the last error set.
bool canonicalName(LPCWSTR name, std::u16string_view& out) noexcept {
    // A null name succeeds with an empty key, which stands for an unnamed object. The result is
    // otherwise a view into the caller's string and must not outlive it.
    out = {};
    if (name == nullptr) {
        return true;
    }
    std::u16string_view text(name);
    constexpr std::u16string_view kLocal = u"Local\\";
    constexpr std::u16string_view kGlobal = u"Global\\";
    std::u16string_view rest = text;
    if (text.starts_with(kLocal)) {
        // "Local\a" and "a" give the same key "a", while "Global\a" keeps its prefix and so names
        // a different object. The prefixes are matched with exact case.
        text.remove_prefix(kLocal.size());
        rest = text;
    } else if (text.starts_with(kGlobal)) {
        rest.remove_prefix(kGlobal.size());
    }
    // One known prefix may contain a backslash; a further one in the rest is refused, so
    // "Global\a\b" fails.
    if (rest.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The limit applies to the key as stored: the 7 characters of "Global\" count towards it,
    // those of "Local\" do not.
    if (text.size() > SharedObjectSlot::kMaxNameLength) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    out = text;
    return true;
}

// Everything that is not a mutex maps to an event, so a further kind of object needs its own case
// here.
SharedObjectKind kindOf(HandleKind kind) noexcept {
    return kind == HandleKind::Mutex ? SharedObjectKind::Mutex : SharedObjectKind::Event;
}

// Expects the segment's lock to be held through guard. The opener is counted before the object
// exists, and every later failure takes it back, so the slot's count matches the handles made.
template <class Object>
HANDLE handleFor(std::shared_ptr<SharedObjectSegment> segment, SharedObjectSegment::Guard& guard,
                 int index, DWORD access) noexcept {
    const auto slot = static_cast<std::uint32_t>(index);
    if (!guard.addOpener(slot)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::shared_ptr<Object> object;
    try {
        // The generation is read under the guard that found the slot, so it belongs to the object
        // the caller looked up.
        object = std::make_shared<Object>(Object::kKind, std::move(segment), slot,
                                          guard.slot(slot).generation, access);
    } catch (...) {
        guard.removeOpener(slot);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const auto handle = HandleTable::process().addAs<HANDLE>(object);
    if (handle == nullptr) {
        // The object must not take the lock this thread holds when it goes.
        object->detach();
        guard.removeOpener(slot);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

// Opens an existing object of the name for the access, or fails with the
// last error set; found tells whether the name is taken at all.
template <class Object>
HANDLE openExisting(const std::shared_ptr<SharedObjectSegment>& segment,
                    SharedObjectSegment::Guard& guard, std::u16string_view name, DWORD access,
                    bool& found) noexcept {
    const int index = guard.findByName(name);
    // A damaged table counts as found. Otherwise createOrOpen would go on to allocate in it, and
    // open would replace the error with ERROR_FILE_NOT_FOUND.
    found = index >= 0 || index == SharedObjectSegment::Guard::kDamaged;
    if (index == SharedObjectSegment::Guard::kDamaged) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (!found) {
        return nullptr;
    }
    SharedObjectSlot& slot = guard.slot(static_cast<std::uint32_t>(index));
    // Mutexes and events share one set of names, so opening an event under the name of a mutex
    // fails here.
    if (slot.kind != kindOf(Object::kKind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The granted mask becomes the access of the new handle. On zero, grantedAccess has already
    // set the last error.
    const DWORD granted =
        NamedObjectAccess::grantedAccess(slot.descriptor, slot.descriptorLength, access);
    if (granted == 0) {
        return nullptr;
    }
    return handleFor<Object>(segment, guard, index, granted);
}

// The self-relative descriptor a new object is stored with.
struct NewDescriptor {
    std::uint8_t bytes[SharedObjectSlot::kMaxDescriptorBytes];
    std::size_t length = 0;
};

// The caller's descriptor, or the creator's default one when the attributes
// give none (as Windows gives it); false with the last error set. Made before
// the segment's lock is taken, and stored under the same lock that makes the
// object, so no open ever sees the object without it.
bool descriptorOf(const SECURITY_ATTRIBUTES* attributes, NewDescriptor& out) noexcept {
    // Attributes without a descriptor are treated like no attributes at all.
    const void* given = attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr;
    if (given != nullptr) {
        out.length = NamedObjectAccess::selfRelativeLength(given);
        // Zero means that the descriptor could not be measured. The upper limit is the room in the
        // slot, since the bytes are stored there in place.
        if (out.length == 0 || out.length > sizeof out.bytes) {
            SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return false;
        }
        std::memcpy(out.bytes, given, out.length);
        return true;
    }
    try {
        const std::vector<std::uint8_t> made =
            NamedObjectAccess::defaultDescriptorForCallingThread();
        if (made.size() > sizeof out.bytes) {
            SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return false;
        }
        std::copy(made.begin(), made.end(), out.bytes);
        out.length = made.size();
        return true;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

// Creates the object, or opens the one of that name; initialise sets up the
// state of a new one.
template <class Object, class Initialise>
HANDLE createOrOpen(FaultPoint point, const SECURITY_ATTRIBUTES* attributes, LPCWSTR name,
                    DWORD allAccess, Initialise initialise) noexcept {
    if (machine::failsByInjection(point)) {
        return nullptr;
    }
    std::u16string_view key;
    NewDescriptor descriptor;
    // The descriptor is made even if the object turns out to exist, because that is known only
    // under the lock. In that case it goes unused.
    if (!canonicalName(name, key) || !descriptorOf(attributes, descriptor)) {
        return nullptr;
    }
    std::shared_ptr<SharedObjectSegment> segment = SharedObjectSegment::forCurrentMachine();
    if (segment == nullptr) {
        return nullptr;
    }
    // Held until the function returns, so no other process can create the same name between the
    // search and the allocation. Being declared after segment, it is released before the segment
    // pointer goes.
    SharedObjectSegment::Guard guard(*segment);
    bool found = false;
    HANDLE existing = openExisting<Object>(segment, guard, key, allAccess, found);
    // A name that is taken ends the call either way. ERROR_ALREADY_EXISTS goes with a valid
    // handle; without one, the error from openExisting stays.
    if (found) {
        if (existing != nullptr) {
            SetLastError(ERROR_ALREADY_EXISTS);
        }
        return existing;
    }
    const int index = guard.allocate(kindOf(Object::kKind), key);
    if (index < 0) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    SharedObjectSlot& slot = guard.slot(static_cast<std::uint32_t>(index));
    std::memcpy(slot.descriptor, descriptor.bytes, descriptor.length);
    slot.descriptorLength = static_cast<std::uint32_t>(descriptor.length);
    // Runs while the lock is still held, so others first see the slot with its starting state
    // complete.
    initialise(slot);
    // The creator gets full access without a check against the descriptor just stored, even if
    // that would refuse it.
    HANDLE handle = handleFor<Object>(segment, guard, index, allAccess);
    if (handle != nullptr) {
        // Cleared on purpose: callers tell a new object from an existing one by the last error, so
        // an old value must not remain.
        SetLastError(ERROR_SUCCESS);
    }
    return handle;
}

template <class Object>
HANDLE open(FaultPoint point, DWORD access, LPCWSTR name) noexcept {
    if (machine::failsByInjection(point)) {
        return nullptr;
    }
    std::u16string_view key;
    // canonicalName accepts null for unnamed objects, but there is nothing to open without a name,
    // so it is refused first.
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!canonicalName(name, key)) {
        return nullptr;
    }
    std::shared_ptr<SharedObjectSegment> segment = SharedObjectSegment::forCurrentMachine();
    if (segment == nullptr) {
        return nullptr;
    }
    SharedObjectSegment::Guard guard(*segment);
    bool found = false;
    HANDLE handle = openExisting<Object>(segment, guard, key, access, found);
    // Set for a free name alone, so that a refused access or a wrong kind keeps its own error.
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return handle;
}

// The event of a handle with the access, or null with the last error set.
std::shared_ptr<EventObject> eventFor(HANDLE handle, DWORD access) noexcept {
    std::shared_ptr<EventObject> event = HandleTable::process().find<EventObject>(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    } else if ((event->access() & access) != access) {
        SetLastError(ERROR_ACCESS_DENIED);
        event.reset();
    }
    return event;
}

BOOL setSignalled(HANDLE handle, std::uint32_t signalled) noexcept {
    const std::shared_ptr<EventObject> event = eventFor(handle, EVENT_MODIFY_STATE);
    if (event == nullptr) {
        return FALSE;
    }
    SharedObjectSegment::Guard guard(event->segment());
    SharedObjectSlot* slot = event->slot(guard);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    slot->signalled = signalled;
    // Setting the event can let a waiter go on, while resetting it cannot, so only the first is
    // announced.
    if (signalled != 0) {
        guard.notifyChange();
    }
    return TRUE;
}

} // namespace

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner,
                    LPCWSTR name) noexcept {
    return createOrOpen<MutexObject>(FaultPoint::CreateMutexW, attributes, name, MUTEX_ALL_ACCESS,
                                     [initialOwner](SharedObjectSlot& slot) {
                                         // This runs for a new mutex alone; for an existing one
                                         // the wish for ownership has no effect. The start time is
                                         // stored beside the ids because Linux reuses them. The
                                         // recursion of 1 is matched by one ReleaseMutex.
                                         if (initialOwner != FALSE) {
                                             slot.ownerPid = LinuxTasks::currentProcessId();
                                             slot.ownerTid = LinuxTasks::currentThreadId();
                                             slot.ownerStartTime =
                                                 LinuxTasks::currentThreadStartTime();
                                             slot.recursion = 1;
                                         }
                                     });
}

// The inherit flag is left unnamed and has no effect; OpenEventW treats it the same way.
HANDLE OpenMutexW(DWORD desiredAccess, BOOL, LPCWSTR name) noexcept {
    return open<MutexObject>(FaultPoint::OpenMutexW, desiredAccess, name);
}

BOOL ReleaseMutex(HANDLE handle) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::ReleaseMutex)) {
        return FALSE;
    }
    const std::shared_ptr<MutexObject> mutex = HandleTable::process().find<MutexObject>(handle);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SharedObjectSegment::Guard guard(mutex->segment());
    SharedObjectSlot* slot = mutex->slot(guard);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before the count is touched, so a thread that does not own the mutex cannot lower it.
    if (!slot->ownedByCallingThread()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // A mutex taken twice goes from 2 to 1 and stays owned. At 0 the three owner fields are
    // cleared together and waiters are told that it is free.
    if (--slot->recursion == 0) {
        slot->ownerPid = 0;
        slot->ownerTid = 0;
        slot->ownerStartTime = 0;
        guard.notifyChange();
    }
    return TRUE;
}

HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name) noexcept {
    return createOrOpen<EventObject>(FaultPoint::CreateEventW, attributes, name, EVENT_ALL_ACCESS,
                                     [manualReset, initialState](SharedObjectSlot& slot) {
                                         // A BOOL may hold values other than 0 and 1, so both
                                         // flags are reduced to exactly those before they are
                                         // stored.
                                         slot.manualReset = manualReset != FALSE ? 1 : 0;
                                         slot.signalled = initialState != FALSE ? 1 : 0;
                                     });
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL, LPCWSTR name) noexcept {
    return open<EventObject>(FaultPoint::OpenEventW, desiredAccess, name);
}

BOOL SetEvent(HANDLE event) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetEvent)) {
        return FALSE;
    }
    return setSignalled(event, 1);
}

BOOL ResetEvent(HANDLE event) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::ResetEvent)) {
        return FALSE;
    }
    return setSignalled(event, 0);
}

} // namespace win

namespace win {
namespace {

std::uint32_t readLittle32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Writes the lowest byte first, the order readLittle32 expects: 36 becomes the bytes 36, 0, 0, 0.
void writeLittle32(std::uint8_t* bytes, std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The stored descriptor cut down to the requested parts; the header is
// rewritten, the parts are copied as they are.
std::size_t
filteredDescriptor(const SharedObjectSlot& slot, DWORD requested,
                   std::uint8_t (&out)[SharedObjectSlot::kMaxDescriptorBytes]) noexcept {
    constexpr std::size_t kHeader = 20;
    // Zeroed offsets mean that a part is absent, so whatever is skipped below needs no further
    // marking.
    std::memset(out, 0, kHeader);
    out[0] = 1;
    std::uint16_t control = 0x8000;
    std::size_t end = kHeader;
    const std::size_t length =
        std::min<std::size_t>(slot.descriptorLength, SharedObjectSlot::kMaxDescriptorBytes);
    // Too short for a header, so the answer is an empty self-relative descriptor of 20 bytes.
    // 0x8000 is stored low byte first, as 0x00 and 0x80.
    if (length < kHeader) {
        out[2] = 0x00;
        out[3] = 0x80;
        return end;
    }
    const std::uint8_t* in = slot.descriptor;
    const std::uint16_t storedControl = static_cast<std::uint16_t>(in[2] | in[3] << 8);
    // Pairs a request bit with the place in the header where the offset of that part is stored.
    struct Part {
        DWORD bit;
        std::size_t field;
    };
    // The SACL is not in this list, so a request for it adds nothing to the result.
    for (const Part part :
         {Part{OWNER_SECURITY_INFORMATION, 4}, Part{GROUP_SECURITY_INFORMATION, 8},
          Part{DACL_SECURITY_INFORMATION, 16}}) {
        // The length is at least 20 here, so length - 4 in the test below cannot wrap around.
        const std::uint32_t offset = readLittle32(in + part.field);
        // The size fields are read only where they lie within the bytes.
        if ((requested & part.bit) == 0 || offset == 0 || offset > length - 4) {
            continue;
        }
        // An ACL states its size in bytes 2 and 3. A SID has 8 bytes plus 4 for each
        // sub-authority, so a count of 2 gives 16.
        const std::size_t size =
            part.bit == DACL_SECURITY_INFORMATION
                ? static_cast<std::size_t>(in[offset + 2] | in[offset + 3] << 8)
                : 8u + 4u * in[offset + 1];
        // A part that would pass the end of the stored bytes or of the output is left out whole,
        // and its offset stays zero.
        if (offset + size > length || end + size > sizeof out) {
            continue;
        }
        std::memcpy(out + end, in + offset, size);
        // Parts move together, so offsets are written anew. With an owner of 16 bytes at 20, a
        // DACL stored at 48 lands at 36; requested alone, it lands at 20.
        writeLittle32(out + part.field, static_cast<std::uint32_t>(end));
        end += size;
        if (part.bit == DACL_SECURITY_INFORMATION) {
            // The present bit is taken from the stored control word, and only when the list itself
            // was copied.
            control |= storedControl & 0x0004;
        }
    }
    out[2] = static_cast<std::uint8_t>(control);
    out[3] = static_cast<std::uint8_t>(control >> 8);
    return end;
}

} // namespace

BOOL GetKernelObjectSecurity(HANDLE handle, DWORD requested, void* descriptor, DWORD length,
                             DWORD* needed) noexcept {
    // The lookup goes by object type, so the handle is tried as a mutex and then as an event.
    // Handles of other kinds are refused.
    std::shared_ptr<SharedSyncObject> object = HandleTable::process().find<MutexObject>(handle);
    if (object == nullptr) {
        object = HandleTable::process().find<EventObject>(handle);
    }
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (needed == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if ((object->access() & READ_CONTROL) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A local copy lets the lock go before the caller's memory is written.
    std::uint8_t bytes[SharedObjectSlot::kMaxDescriptorBytes];
    std::size_t size = 0;
    {
        SharedObjectSegment::Guard guard(object->segment());
        const SharedObjectSlot* slot = object->slot(guard);
        if (slot == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        size = filteredDescriptor(*slot, requested, bytes);
    }
    *needed = static_cast<DWORD>(size);
    // The size has been reported by now, so a caller can pass a null buffer first, read the length
    // it needs and call again. A buffer that is too small is left untouched.
    if (descriptor == nullptr || length < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(descriptor, bytes, size);
    return TRUE;
}

} // namespace win
