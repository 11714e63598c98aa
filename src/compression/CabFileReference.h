// CabFileReference: what the pseudo-file table hands out for a name or a
// handle: the file object, and whether the reference owns it (a disk file made
// for this one call, deleted when the reference ends) or only points at a file
// the table or a caller keeps.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractFile.h"

class KELVO_API CabFileReference {
public:
    CabFileReference(CabAbstractFile* file, bool owned) noexcept : m_file(file), m_owned(owned) {}
    ~CabFileReference();
    CabFileReference(const CabFileReference&) = delete;
    CabFileReference& operator=(const CabFileReference&) = delete;

    CabAbstractFile* GetFile() const noexcept { return m_file; }
    CabAbstractFile* operator->() const noexcept { return m_file; }
    bool IsOwned() const noexcept { return m_owned; }

private:
    CabAbstractFile* m_file;
    bool m_owned;
};
