/*
 * Reads and writes object security descriptors through a per-type store, by handle or by name. A
 * read fetches the whole descriptor and the handle's rights, checks the rights, and hands the
 * asked-for parts out in one LocalAlloc block. A write parses the caller's parts, then reads,
 * checks, merges and stores the whole descriptor. The named functions open a handle, run the
 * handle function on it and close it. Two process-wide tables hold the registered stores and the
 * kernel-object lookups.
 */
#include "platform/security/ObjectSecurity.h"

#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistrySecurity.h"
#include "platform/security/SecuredObject.h"
#include "platform/security/TokenFunctions.h"

#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace win {
namespace {

// The bits that name a part to write. The protection bits are left out, so writeParts refuses
// PROTECTED_DACL_SECURITY_INFORMATION alone with ERROR_INVALID_PARAMETER.
constexpr SECURITY_INFORMATION kPartBits = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                           DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION |
                                           LABEL_SECURITY_INFORMATION;

constexpr std::size_t kTypeCount = 8;
constexpr std::size_t kKindCount = 32;

// Built on first use, so a layer may register from its own static initialiser whatever the order
// of initialisation. Slots start null, and the atomics let a lookup run while another thread
// registers.
std::array<std::atomic<ObjectSecurityStore*>, kTypeCount>& stores() {
    static std::array<std::atomic<ObjectSecurityStore*>, kTypeCount> table{};
    return table;
}

std::array<std::atomic<ObjectSecurity::KernelObjectLookup>, kKindCount>& kernelKinds() {
    static std::array<std::atomic<ObjectSecurity::KernelObjectLookup>, kKindCount> table{};
    return table;
}

// The rights belong to the handle, the descriptor to the token behind it. Without a match granted
// is left as it was.
std::shared_ptr<SecuredObject> tokenLookup(HANDLE handle, ACCESS_MASK& granted) {
    const std::shared_ptr<TokenHandle> found = HandleTable::process().find<TokenHandle>(handle);
    if (found == nullptr) {
        return nullptr;
    }
    granted = found->granted();
    return found->token();
}

// The store of kernel objects: their descriptors live in the objects.
class KernelObjectStore final : public ObjectSecurityStore {
public:
    DWORD read(HANDLE handle, DescriptorModel& descriptor, ACCESS_MASK& granted) override {
        const std::shared_ptr<SecuredObject> object = find(handle, granted);
        if (object == nullptr) {
            return ERROR_INVALID_HANDLE;
        }
        descriptor = object->descriptor();
        return ERROR_SUCCESS;
    }
    // Looks the handle up again, so one closed since the read gives ERROR_INVALID_HANDLE. The
    // rights are dropped here because writeParts has already checked them.
    DWORD write(HANDLE handle, const DescriptorModel& descriptor) override {
        ACCESS_MASK granted = 0;
        const std::shared_ptr<SecuredObject> object = find(handle, granted);
        if (object == nullptr) {
            return ERROR_INVALID_HANDLE;
        }
        object->setDescriptor(descriptor);
        return ERROR_SUCCESS;
    }
    DWORD openNamed(std::u16string_view, ACCESS_MASK, HANDLE&) override {
        return ERROR_INVALID_PARAMETER;
    }
    void closeNamed(HANDLE) override {}

private:
    // Asks the registered kinds in ascending order and stops at the first that knows the handle,
    // so granted holds that lookup's answer.
    static std::shared_ptr<SecuredObject> find(HANDLE handle, ACCESS_MASK& granted) {
        for (std::size_t kind = 0; kind < kKindCount; ++kind) {
            ObjectSecurity::KernelObjectLookup lookup = kernelKinds()[kind].load();
            if (lookup == nullptr) {
                continue;
            }
            if (std::shared_ptr<SecuredObject> object = lookup(handle, granted)) {
                return object;
            }
        }
        return nullptr;
    }
};

// The initialiser runs once, even with several threads, and registers tokens before the store can
// be used. It replaces a token lookup registered earlier; one registered later stays. The store is
// never deleted, so it lasts until the process ends.
ObjectSecurityStore* kernelStore() {
    static KernelObjectStore* const store = [] {
        ObjectSecurity::registerKernelKind(HandleKind::Token, tokenLookup);
        return new KernelObjectStore;
    }();
    return store;
}

// For the handle functions. SE_KERNEL_OBJECT is settled before the table is consulted, so a store
// registered under that type does not change what they use.
ObjectSecurityStore* resolveStore(SE_OBJECT_TYPE type) {
    if (type == SE_KERNEL_OBJECT) {
        return kernelStore();
    }
    return ObjectSecurity::storeOf(type);
}

// The stores of the stand-in's own layers, unless a test registered another.
ObjectSecurityStore* builtInStore(SE_OBJECT_TYPE type) {
    if (type == SE_FILE_OBJECT) {
        return &fileSecurityStore();
    }
    return type == SE_REGISTRY_KEY ? &registry::registrySecurityStore() : nullptr;
}

// With labels true this keeps the mandatory label entries, with false the others, in their old
// order. A missing ACL gives an empty one with ACL_REVISION, so merge needs no special case.
AclModel entriesOf(const std::optional<AclModel>& acl, bool labels) {
    AclModel kept{acl ? acl->revision : static_cast<BYTE>(ACL_REVISION), {}};
    if (acl) {
        for (const AceRecord& entry : acl->entries) {
            if ((entry.type() == SYSTEM_MANDATORY_LABEL_ACE_TYPE) == labels) {
                kept.entries.push_back(entry);
            }
        }
    }
    return kept;
}

// The parts of descriptor that information asks for.
DescriptorModel selectParts(const DescriptorModel& descriptor, SECURITY_INFORMATION information) {
    DescriptorModel selected;
    if ((information & OWNER_SECURITY_INFORMATION) != 0) {
        selected.owner = descriptor.owner;
    }
    if ((information & GROUP_SECURITY_INFORMATION) != 0) {
        selected.group = descriptor.group;
    }
    if ((information & DACL_SECURITY_INFORMATION) != 0) {
        selected.daclPresent = descriptor.daclPresent;
        selected.dacl = descriptor.dacl;
        // These two bits describe the DACL, so they go out only together with it.
        selected.control |= descriptor.control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    }
    const bool audit = (information & SACL_SECURITY_INFORMATION) != 0;
    const bool label = (information & LABEL_SECURITY_INFORMATION) != 0;
    if ((audit || label) && descriptor.saclPresent && descriptor.sacl) {
        AclModel sacl{descriptor.sacl->revision, {}};
        // Label and audit entries share one SACL and are told apart by type. From one label and
        // two audit entries, LABEL_SECURITY_INFORMATION alone gives one entry,
        // SACL_SECURITY_INFORMATION alone two, and both three.
        for (const AceRecord& entry : descriptor.sacl->entries) {
            const bool isLabel = entry.type() == SYSTEM_MANDATORY_LABEL_ACE_TYPE;
            if ((isLabel && label) || (!isLabel && audit)) {
                sacl.entries.push_back(entry);
            }
        }
        // An object without a label and without asked-for audit entries
        // answers no SACL at all.
        if (!sacl.entries.empty() || audit) {
            selected.saclPresent = true;
            selected.sacl = sacl;
        }
    }
    return selected;
}

// The caller's part pointers point into a single block, so only that block is to be freed. An
// output is written only when its pointer is not null and its bit was asked for.
DWORD answerParts(const DescriptorModel& selected, SECURITY_INFORMATION information, PSID* owner,
                  PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    PSECURITY_DESCRIPTOR block = DescriptorBytes::toLocalBlock(selected);
    if (block == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    auto* bytes = static_cast<BYTE*>(block);
    // Reads a 32-bit offset from the self-relative header: owner at byte 4, group at 8, SACL at
    // 12, DACL at 16. An offset of 20 gives bytes + 20, just behind the header. Zero gives null,
    // so the pointer alone does not tell a null DACL from a missing one.
    const auto part = [bytes](std::size_t field) -> BYTE* {
        DWORD offset = 0;
        std::memcpy(&offset, bytes + field, sizeof(offset));
        return offset == 0 ? nullptr : bytes + offset;
    };
    if (owner != nullptr && (information & OWNER_SECURITY_INFORMATION) != 0) {
        *owner = part(4);
    }
    if (group != nullptr && (information & GROUP_SECURITY_INFORMATION) != 0) {
        *group = part(8);
    }
    if (dacl != nullptr && (information & DACL_SECURITY_INFORMATION) != 0) {
        *dacl = reinterpret_cast<PACL>(part(16));
    }
    if (sacl != nullptr &&
        (information & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) != 0) {
        *sacl = reinterpret_cast<PACL>(part(12));
    }
    if (descriptor != nullptr) {
        *descriptor = block;
    } else {
        // Nobody takes the block. GetSecurityInfo lets this happen only when the part pointers are
        // null too, so none is left pointing into freed memory.
        LocalFree(static_cast<HLOCAL>(block));
    }
    return ERROR_SUCCESS;
}

// The store is asked before the rights are compared, so a bad handle reports the store's error and
// not ERROR_ACCESS_DENIED. On failure no output is written.
DWORD readParts(ObjectSecurityStore& store, HANDLE handle, SECURITY_INFORMATION information,
                PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                PSECURITY_DESCRIPTOR* descriptor) {
    DescriptorModel current;
    ACCESS_MASK granted = 0;
    if (const DWORD error = store.read(handle, current, granted); error != ERROR_SUCCESS) {
        return error;
    }
    const ACCESS_MASK needed = ObjectSecurity::rightsToRead(information);
    // Every needed bit must be held: a handle with just READ_CONTROL that asks for DACL and SACL
    // together is refused, not given the DACL alone.
    if ((granted & needed) != needed) {
        return ERROR_ACCESS_DENIED;
    }
    return answerParts(selectParts(current, information), information, owner, group, dacl, sacl,
                       descriptor);
}

std::optional<DescriptorModel> updateFrom(SECURITY_INFORMATION information, PSID owner, PSID group,
                                          PACL dacl, PACL sacl, DWORD& error) {
    constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
    DescriptorModel update;
    error = ERROR_INVALID_PARAMETER;
    if ((information & OWNER_SECURITY_INFORMATION) != 0 &&
        !(update.owner = Sid::fromBytes(owner, kUnbounded))) {
        error = ERROR_INVALID_OWNER;
        return std::nullopt;
    }
    if ((information & GROUP_SECURITY_INFORMATION) != 0 &&
        !(update.group = Sid::fromBytes(group, kUnbounded))) {
        error = ERROR_INVALID_PRIMARY_GROUP;
        return std::nullopt;
    }
    if ((information & DACL_SECURITY_INFORMATION) != 0) {
        // Present without a list is the null DACL, which lets everyone in; a parsed ACL without
        // entries lets nobody in. The two must stay distinct.
        update.daclPresent = true;
        if (dacl != nullptr && !(update.dacl = AclBytes::parseInMemory(dacl))) {
            error = ERROR_INVALID_ACL;
            return std::nullopt;
        }
    }
    if ((information & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) != 0) {
        // One pointer serves both the audit and the label bit, and merge sorts the entries by
        // type. A null pointer makes merge remove the entries of the named kind.
        update.saclPresent = true;
        if (sacl != nullptr && !(update.sacl = AclBytes::parseInMemory(sacl))) {
            error = ERROR_INVALID_ACL;
            return std::nullopt;
        }
    }
    error = ERROR_SUCCESS;
    return update;
}

// Parses the input before touching the store, so malformed parts are reported even for a bad
// handle. The current descriptor is then read because store.write replaces the whole of it, and
// the parts not named must survive.
DWORD writeParts(ObjectSecurityStore& store, HANDLE handle, SECURITY_INFORMATION information,
                 PSID owner, PSID group, PACL dacl, PACL sacl) {
    if ((information & kPartBits) == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD error = ERROR_SUCCESS;
    const std::optional<DescriptorModel> update =
        updateFrom(information, owner, group, dacl, sacl, error);
    if (!update) {
        return error;
    }
    DescriptorModel current;
    ACCESS_MASK granted = 0;
    if ((error = store.read(handle, current, granted)) != ERROR_SUCCESS) {
        return error;
    }
    // Only write rights are tested: a handle with WRITE_DAC but no READ_CONTROL may replace the
    // DACL, although the old descriptor was read internally.
    const ACCESS_MASK needed = ObjectSecurity::rightsToWrite(information);
    if ((granted & needed) != needed) {
        return ERROR_ACCESS_DENIED;
    }
    return store.write(handle, ObjectSecurity::merge(current, information, *update));
}

} // namespace

ObjectSecurityStore::~ObjectSecurityStore() = default;

// A type outside the table is ignored without notice. Registering null empties the slot, which
// brings the built-in store back, if the type has one.
void ObjectSecurity::registerStore(SE_OBJECT_TYPE type, ObjectSecurityStore* store) noexcept {
    if (type > SE_UNKNOWN_OBJECT_TYPE && static_cast<std::size_t>(type) < kTypeCount) {
        stores()[static_cast<std::size_t>(type)].store(store);
    }
}

// A registered store wins over the built-in one. The callers turn a null answer into
// ERROR_INVALID_PARAMETER.
ObjectSecurityStore* ObjectSecurity::storeOf(SE_OBJECT_TYPE type) noexcept {
    if (type <= SE_UNKNOWN_OBJECT_TYPE || static_cast<std::size_t>(type) >= kTypeCount) {
        return nullptr;
    }
    ObjectSecurityStore* registered = stores()[static_cast<std::size_t>(type)].load();
    return registered != nullptr ? registered : builtInStore(type);
}

void ObjectSecurity::registerKernelKind(HandleKind kind, KernelObjectLookup lookup) noexcept {
    if (static_cast<std::size_t>(kind) < kKindCount) {
        kernelKinds()[static_cast<std::size_t>(kind)].store(lookup);
    }
}

// Rights add up: DACL with SACL needs READ_CONTROL and ACCESS_SYSTEM_SECURITY. The result is both
// the access for opening by name and the test in readParts, so the two cannot drift apart.
ACCESS_MASK ObjectSecurity::rightsToRead(SECURITY_INFORMATION information) noexcept {
    ACCESS_MASK rights = 0;
    if ((information & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                        DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) != 0) {
        rights |= READ_CONTROL;
    }
    if ((information & SACL_SECURITY_INFORMATION) != 0) {
        rights |= ACCESS_SYSTEM_SECURITY;
    }
    return rights;
}

// Owner with DACL gives WRITE_OWNER and WRITE_DAC. The protection bits add no right of their own.
ACCESS_MASK ObjectSecurity::rightsToWrite(SECURITY_INFORMATION information) noexcept {
    ACCESS_MASK rights = 0;
    if ((information & DACL_SECURITY_INFORMATION) != 0) {
        rights |= WRITE_DAC;
    }
    if ((information & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                        LABEL_SECURITY_INFORMATION)) != 0) {
        rights |= WRITE_OWNER;
    }
    if ((information & SACL_SECURITY_INFORMATION) != 0) {
        rights |= ACCESS_SYSTEM_SECURITY;
    }
    return rights;
}

DescriptorModel ObjectSecurity::merge(const DescriptorModel& current,
                                      SECURITY_INFORMATION information,
                                      const DescriptorModel& update) {
    // Starting from a copy keeps the parts not named. A named owner or group that is missing in
    // update is cleared.
    DescriptorModel merged = current;
    if ((information & OWNER_SECURITY_INFORMATION) != 0) {
        merged.owner = update.owner;
    }
    if ((information & GROUP_SECURITY_INFORMATION) != 0) {
        merged.group = update.group;
    }
    if ((information & DACL_SECURITY_INFORMATION) != 0) {
        merged.daclPresent = true;
        merged.dacl = update.dacl;
        // Protected wins if both bits are given; with neither, the bit of the current descriptor
        // stays.
        if ((information & PROTECTED_DACL_SECURITY_INFORMATION) != 0) {
            merged.control |= SE_DACL_PROTECTED;
        } else if ((information & UNPROTECTED_DACL_SECURITY_INFORMATION) != 0) {
            merged.control &= static_cast<WORD>(~SE_DACL_PROTECTED);
        }
    }
    const bool audit = (information & SACL_SECURITY_INFORMATION) != 0;
    const bool label = (information & LABEL_SECURITY_INFORMATION) != 0;
    if (audit || label) {
        // Each kind of entry is replaced by the update's entries of that kind.
        AclModel sacl{ACL_REVISION, {}};
        // Say current holds label L and audit entry A1, and update holds A2. With
        // SACL_SECURITY_INFORMATION alone the result is L, A2. A label in update would be dropped,
        // since its bit was not given.
        const AclModel keptAudit =
            audit ? entriesOf(update.sacl, false)
                  : entriesOf(current.saclPresent ? current.sacl : std::nullopt, false);
        const AclModel keptLabel =
            label ? entriesOf(update.sacl, true)
                  : entriesOf(current.saclPresent ? current.sacl : std::nullopt, true);
        // The higher revision is kept, so entries do not land in an ACL marked older than the one
        // they came from.
        sacl.revision = std::max(keptAudit.revision, keptLabel.revision);
        sacl.entries = keptLabel.entries;
        sacl.entries.insert(sacl.entries.end(), keptAudit.entries.begin(), keptAudit.entries.end());
        // With no entries left the SACL becomes absent, not empty.
        merged.saclPresent = !sacl.entries.empty();
        merged.sacl = merged.saclPresent ? std::optional<AclModel>(sacl) : std::nullopt;
        if ((information & PROTECTED_SACL_SECURITY_INFORMATION) != 0) {
            merged.control |= SE_SACL_PROTECTED;
        } else if ((information & UNPROTECTED_SACL_SECURITY_INFORMATION) != 0) {
            merged.control &= static_cast<WORD>(~SE_SACL_PROTECTED);
        }
    }
    return merged;
}

// An injected failure is returned before the arguments are looked at. The function is noexcept, so
// an exception leaving it would end the process; the catch reports it as ERROR_NOT_ENOUGH_MEMORY
// instead.
DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                      PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                      PSECURITY_DESCRIPTOR* descriptor) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::GetSecurityInfo)) {
        return injected;
    }
    ObjectSecurityStore* store = resolveStore(type);
    if (store == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (descriptor == nullptr &&
        (owner != nullptr || group != nullptr || dacl != nullptr || sacl != nullptr)) {
        // The parts live in the descriptor block: without it they would leak.
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return readParts(*store, handle, information, owner, group, dacl, sacl, descriptor);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                      PSID owner, PSID group, PACL dacl, PACL sacl) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::SetSecurityInfo)) {
        return injected;
    }
    ObjectSecurityStore* store = resolveStore(type);
    if (store == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return writeParts(*store, handle, information, owner, group, dacl, sacl);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                            PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                            PSECURITY_DESCRIPTOR* descriptor) noexcept {
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::GetNamedSecurityInfoW);
        injected != 0) {
        return injected;
    }
    // Not resolveStore: by name, SE_KERNEL_OBJECT gives ERROR_INVALID_PARAMETER unless a store was
    // registered for it. The null test must come before name is turned into a string view.
    ObjectSecurityStore* store = ObjectSecurity::storeOf(type);
    if (store == nullptr || name == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        HANDLE handle = nullptr;
        // Asks for exactly the rights that GetSecurityInfo tests afterwards. A failed open returns
        // at once, without a close.
        const DWORD opened =
            store->openNamed(name, ObjectSecurity::rightsToRead(information), handle);
        if (opened != ERROR_SUCCESS) {
            return opened;
        }
        // Going through the public function lets a failure injected for GetSecurityInfo reach this
        // call too. It is noexcept, so the close below runs whether it succeeds or fails.
        const DWORD result =
            GetSecurityInfo(handle, type, information, owner, group, dacl, sacl, descriptor);
        store->closeNamed(handle);
        return result;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                            PSID owner, PSID group, PACL dacl, PACL sacl) noexcept {
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::SetNamedSecurityInfoW);
        injected != 0) {
        return injected;
    }
    ObjectSecurityStore* store = ObjectSecurity::storeOf(type);
    if (store == nullptr || name == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        HANDLE handle = nullptr;
        // Without a part bit the access asked for is 0, and SetSecurityInfo then refuses the call.
        const DWORD opened =
            store->openNamed(name, ObjectSecurity::rightsToWrite(information), handle);
        if (opened != ERROR_SUCCESS) {
            return opened;
        }
        // The result is held back so that the handle is closed after a failed write as well.
        const DWORD result = SetSecurityInfo(handle, type, information, owner, group, dacl, sacl);
        store->closeNamed(handle);
        return result;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
