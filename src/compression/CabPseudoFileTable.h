// CabPseudoFileTable: the one process-wide table that maps the file names and
// handles of the Cabinet library's callbacks to file objects. The Cabinet
// compressed buffer registers its source and destination buffers here under
// fixed names, the library's temporary files are registered here (owned, so
// the table deletes them), and a name or handle the table does not hold is
// served by a disk file (CabFile) made for the one call.
//
// Each Cabinet context counts itself in with Acquire and out with Release; the
// last Release deletes every owned file and empties the table. The table's
// lock guards the entries and the count: Acquire and Release take it, Register
// is called with it held (Lock), and the look-ups and RemoveByName run inside
// the Cabinet compressed buffer's process-wide section, which already keeps
// every other thread out.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractFile.h"
#include "compression/CabFileReference.h"
#include "text/CriticalResource.h"

class KELVO_API CabPseudoFileTable {
public:
    static void Acquire();
    static void Release();

    // The table lock, for Register.
    static CriticalResource& Lock();
    // Appends an entry; duplicates are not checked. An owned file is deleted by
    // the table.
    static void Register(CabAbstractFile* file, bool owned);

    // The first file of exactly that name (code unit by code unit), or null.
    static CabAbstractFile* FindByName(const CXString& name);
    // The registered file of the UTF-8 name, not owned; else a new CabFile of
    // that name, owned by the reference.
    static KlvUniquePtr<CabFileReference> GetFileForName(const char* utf8Name,
                                                         CXString* errorTextTarget);
    // The first registered file holding an instance with that handle, not
    // owned; else a new unnamed CabFile holding that handle (none for -1),
    // owned by the reference.
    static KlvUniquePtr<CabFileReference> GetFileForHandle(CabAbstractFile::Handle handle,
                                                           CXString* errorTextTarget);
    // Removes the first entry of that name, deleting its file when owned.
    static void RemoveByName(const char* utf8Name);

    // What the table holds, for the control of tests and diagnostics.
    static std::size_t GetEntryCount();
    static win::DWORD GetUseCount();
};
