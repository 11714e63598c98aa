/*
 * Finds a file object for the name or handle given by a Cabinet callback, and holds the shared
 * list behind that search. A registered file and a freshly made CabFile both come back in a
 * CabFileReference, whose flag tells whether it owns the file. The methods share a single
 * TableState, and its use count decides when the list is emptied.
 */
#include "compression/CabPseudoFileTable.h"

#include "compression/CabFile.h"
#include "compression/CabOpenFileInstance.h"

#include <vector>

namespace {

struct Entry {
    CabAbstractFile* file;
    bool owned;
};

struct TableState {
    CriticalResource lock;
    std::vector<Entry> entries;
    win::DWORD useCount = 0;
};

// Built on first use and kept to the process's end, so no order of static
// construction or destruction can meet it half made.
TableState& state() {
    static TableState* table = new TableState;
    return *table;
}

} // namespace

CriticalResource& CabPseudoFileTable::Lock() {
    return state().lock;
}

void CabPseudoFileTable::Acquire() {
    CriticalResource::Lock hold(Lock());
    ++state().useCount;
}

void CabPseudoFileTable::Release() {
    std::vector<Entry> dropped;
    {
        CriticalResource::Lock hold(Lock());
        TableState& table = state();
        // Only the step from 1 to 0 goes on to drop the entries. The count is unsigned, so a
        // Release at 0 leaves it there instead of wrapping to the largest value.
        if (table.useCount != 1) {
            if (table.useCount > 0) {
                --table.useCount;
            }
            return;
        }
        dropped.swap(table.entries);
        table.useCount = 0;
    }
    // The swap has already emptied the table, so the file destructors run without the lock and a
    // new Acquire need not wait for them.
    for (const Entry& entry : dropped) {
        if (entry.owned) {
            delete entry.file;
        }
    }
}

void CabPseudoFileTable::Register(CabAbstractFile* file, bool owned) {
    state().entries.push_back(Entry{file, owned});
}

CabAbstractFile* CabPseudoFileTable::FindByName(const CXString& name) {
    for (const Entry& entry : state().entries) {
        if (entry.file->GetName().Compare(name) == 0) {
            return entry.file;
        }
    }
    return nullptr;
}

KlvUniquePtr<CabFileReference> CabPseudoFileTable::GetFileForName(const char* utf8Name,
                                                                  CXString* errorTextTarget) {
    const CXString name(utf8Name);
    if (CabAbstractFile* found = FindByName(name)) {
        return KlvUniquePtr<CabFileReference>(new CabFileReference(found, false));
    }
    KlvUniquePtr<CabAbstractFile> made(new CabFile(name, errorTextTarget));
    // Until the reference exists, made still owns the file, so a throw here deletes it; the
    // release afterwards leaves the reference as the one owner. The file is not registered, and
    // the next call for this name makes another.
    KlvUniquePtr<CabFileReference> reference(new CabFileReference(made.get(), true));
    (void)made.release();
    return reference;
}

KlvUniquePtr<CabFileReference> CabPseudoFileTable::GetFileForHandle(CabAbstractFile::Handle handle,
                                                                    CXString* errorTextTarget) {
    for (const Entry& entry : state().entries) {
        if (entry.file->FindInstance(handle) != nullptr) {
            return KlvUniquePtr<CabFileReference>(new CabFileReference(entry.file, false));
        }
    }
    KlvUniquePtr<CabAbstractFile> made(new CabFile(CXString(), errorTextTarget));
    if (handle != -1) {
        made->AddInstance(CabOpenFileInstance(handle));
    }
    KlvUniquePtr<CabFileReference> reference(new CabFileReference(made.get(), true));
    (void)made.release();
    return reference;
}

void CabPseudoFileTable::RemoveByName(const char* utf8Name) {
    const CXString name(utf8Name);
    std::vector<Entry>& entries = state().entries;
    for (auto position = entries.begin(); position != entries.end(); ++position) {
        if (position->file->GetName().Compare(name) == 0) {
            const Entry removed = *position;
            // The entry is copied first because erase invalidates position, and erased before the
            // delete so that the list never holds a dead pointer.
            entries.erase(position);
            if (removed.owned) {
                delete removed.file;
            }
            return;
        }
    }
}

std::size_t CabPseudoFileTable::GetEntryCount() {
    CriticalResource::Lock hold(Lock());
    return state().entries.size();
}

win::DWORD CabPseudoFileTable::GetUseCount() {
    CriticalResource::Lock hold(Lock());
    return state().useCount;
}
