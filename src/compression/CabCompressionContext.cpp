/*
 * Drives FCI through one cabinet with one file: open, add, flush the folder, flush the cabinet,
 * close, in that order. FCI reaches files through static callbacks that recover the context from
 * the user pointer and forward to the virtual DoFci methods; these find the file in the
 * pseudo-file table by name or handle and pass the call on. Lookups are given m_errorText to add
 * to; a failed step reports that text and a successful one empties it, so notes do not carry over.
 * The library handle lives from OpenCabinetContext until CloseCabinetContext or the destructor.
 */
#include "compression/CabCompressionContext.h"

#include "compression/CabBufferAsFile.h"
#include "compression/CabPseudoFileTable.h"
#include "text/format/InternalKelvoCP.h"
#include "text/memory/MemoryPoolAllocatorServices.h"

#include <cstring>

namespace {

// The user pointer is the one OpenCabinetContext passes to FCICreate, a CabCompressionContext
// pointer turned into void*. The cast back must name that same type, so handing over a base class
// pointer there would break it.
CabCompressionContext& contextOf(void* user) noexcept {
    return *static_cast<CabCompressionContext*>(user);
}

int filePlaced(win::PCCAB cabinet, char* file, win::LONG size, win::BOOL continued, void* user) {
    return contextOf(user).DoFciFilePlaced(cabinet, file, size, continued);
}
win::INT_PTR openFile(char* file, int flags, int mode, int* error, void* user) {
    return contextOf(user).DoFciOpen(file, flags, mode, error);
}
win::UINT readFile(win::INT_PTR handle, void* buffer, win::UINT count, int* error, void* user) {
    return contextOf(user).DoFciRead(handle, buffer, count, error);
}
win::UINT writeFile(win::INT_PTR handle, void* buffer, win::UINT count, int* error, void* user) {
    return contextOf(user).DoFciWrite(handle, buffer, count, error);
}
int closeFile(win::INT_PTR handle, int* error, void* user) {
    return contextOf(user).DoFciClose(handle, error);
}
win::LONG seekFile(win::INT_PTR handle, win::LONG distance, int origin, int* error, void* user) {
    return contextOf(user).DoFciSeek(handle, distance, origin, error);
}
int deleteFile(char* file, int* error, void* user) {
    return contextOf(user).DoFciDelete(file, error);
}
win::BOOL tempFile(char* buffer, int size, void* user) {
    return contextOf(user).DoFciGetTempFile(buffer, size);
}
// This callback, status and openInfo are given to the add and flush calls instead of FCICreate,
// yet FCI passes them the same user pointer from creation.
win::BOOL nextCabinet(win::PCCAB cabinet, win::ULONG previousSize, void* user) {
    return contextOf(user).DoFciGetNextCabinet(cabinet, previousSize);
}
win::INT_PTR openInfo(char* name, win::USHORT* date, win::USHORT* time, win::USHORT* attributes,
                      int* error, void* user) {
    return contextOf(user).DoFciGetOpenInfo(name, date, time, attributes, error);
}
win::LONG status(win::UINT type, win::ULONG cb1, win::ULONG cb2, void* user) {
    return contextOf(user).DoFciGetStatus(type, cb1, cb2);
}

constexpr const char* kCcabContext =
    " while initializing CCAB structure in CabCompressionContext::OpenCabinetContext()";
constexpr const char* kAddFileContext =
    " while preparing to call FCIAddFile in CabCompressionContext::AddFile()";

} // namespace

CabCompressionContext::CabCompressionContext(CabAbstractFile* source, CabAbstractFile* destination)
    : CabContext(source, destination) {}

CabCompressionContext::~CabCompressionContext() {
    // Reached with an open handle when a step threw before CloseCabinetContext. FCIDestroy also
    // gets rid of temporary files through the callbacks, so the source, the destination and this
    // object's members must still be alive here.
    if (m_libraryHandle != nullptr) {
        win::FCIDestroy(m_libraryHandle);
        m_libraryHandle = nullptr;
    }
    m_errorText.Empty();
}

CXString CabCompressionContext::GetErrorCodeText(int code) const {
    switch (code) {
    case win::FCIERR_NONE:
        return CXString(u"FCIERR_NONE (No error)");
    case win::FCIERR_OPEN_SRC:
        return CXString(u"FCIERR_OPEN_SRC (Failure opening file to be stored in cabinet)");
    case win::FCIERR_READ_SRC:
        return CXString(u"FCIERR_READ_SRC (Failure reading file to be stored in cabinet)");
    case win::FCIERR_ALLOC_FAIL:
        return CXString(u"FCIERR_ALLOC_FAIL (Out of memory in FCI)");
    case win::FCIERR_TEMP_FILE:
        return CXString(u"FCIERR_TEMP_FILE (Could not create a temporary file)");
    case win::FCIERR_BAD_COMPR_TYPE:
        return CXString(u"FCIERR_BAD_COMPR_TYPE (Unknown compression type)");
    case win::FCIERR_CAB_FILE:
        return CXString(u"FCIERR_CAB_FILE (Could not create cabinet file)");
    case win::FCIERR_USER_ABORT:
        return CXString(u"FCIERR_USER_ABORT (Client requested abort)");
    case win::FCIERR_MCI_FAIL:
        return CXString(u"FCIERR_MCI_FAIL (Failure compressing data)");
    // A code outside the list still yields a text, so an error message can be built for it.
    default:
        return CXString(u"Unknown FCIERR_XXX value");
    }
}

// FCI gathers compressed data in temporary files until it is flushed, so the destination holds a
// complete cabinet only after FlushCabinet. An exception in a step skips the rest and leaves the
// handle to the destructor.
void CabCompressionContext::CreateCabinet() {
    OpenCabinetContext();
    AddFile();
    FlushFolder();
    FlushCabinet();
    CloseCabinetContext(true);
}

void CabCompressionContext::OpenCabinetContext() {
    win::CCAB cabinet{};
    // The largest positive 32-bit value for both the cabinet size and the folder threshold keeps
    // FCI from splitting the output, which matters because DoFciGetNextCabinet refuses a second
    // cabinet.
    cabinet.cb = 0x7FFFFFFF;
    cabinet.cbFolderThresh = 0x7FFFFFFF;
    cabinet.iCab = 1;
    cabinet.iDisk = 0;
    // Data that does not shrink is stored all the same instead of failing the call.
    cabinet.fFailOnIncompressible = 0;
    cabinet.setID = 12345;
    // Name and path go into fixed-size CCAB arrays, and FCI joins them again when it opens the
    // cabinet. The joined text must be one that the table knows the destination by.
    GetNameWithoutPathFromFileObject(*m_destination, cabinet.szCab, kCcabContext);
    GetPathFromFileObject(*m_destination, cabinet.szCabPath, kCcabContext);
    m_libraryHandle =
        win::FCICreate(&m_errorRecord, &filePlaced, &Allocate, &Free, &openFile, &readFile,
                       &writeFile, &closeFile, &seekFile, &deleteFile, &tempFile, &cabinet, this);
    if (m_libraryHandle == nullptr) {
        RaiseLibraryFailure("CabCompressionContext::OpenCabinetContext",
                            "Cabinet Library returned a NULL context from FCICreate()! Error "
                            "%s.\r\n%s");
    }
    // Notes that callbacks left during a step that succeeded are dropped, so that a later failure
    // does not report them as its cause.
    m_errorText.Empty();
}

void CabCompressionContext::AddFile() {
    NameBuffer pathAndName;
    NameBuffer name;
    // The two names serve different ends: FCI hands the full one to the open-info callback to find
    // the source, and writes the short one into the cabinet as the entry's name.
    GetPathAndNameFromFileObject(*m_source, pathAndName, kAddFileContext);
    GetNameWithoutPathFromFileObject(*m_source, name, kAddFileContext);
    // MSZIP is fixed here, so no compression level reaches the library. FALSE means that the file
    // is not marked to be run after extraction.
    if (!win::FCIAddFile(m_libraryHandle, pathAndName, name, win::FALSE, &nextCabinet, &status,
                         &openInfo, win::tcompTYPE_MSZIP)) {
        RaiseLibraryFailure("CabCompressionContext::AddFile",
                            "Cabinet Library returned FALSE from FCIAddFile()! Error %s.\r\n%s");
    }
    m_errorText.Empty();
}

// Closes the current folder, so that the data added so far forms a complete compressed unit before
// the cabinet is written.
void CabCompressionContext::FlushFolder() {
    if (!win::FCIFlushFolder(m_libraryHandle, &nextCabinet, &status)) {
        RaiseLibraryFailure("CabCompressionContext::FlushFolder",
                            "Cabinet Library returned FALSE from FCIFlushFolder()! Error "
                            "%s.\r\n%s");
    }
    m_errorText.Empty();
}

// Writes the finished cabinet to the destination. FALSE tells FCI not to ask for a following
// cabinet unless it needs one.
void CabCompressionContext::FlushCabinet() {
    if (!win::FCIFlushCabinet(m_libraryHandle, win::FALSE, &nextCabinet, &status)) {
        RaiseLibraryFailure("CabCompressionContext::FlushCabinet",
                            "Cabinet Library returned FALSE from FCIFlushCabinet()! Error "
                            "%s.\r\n%s");
    }
    m_errorText.Empty();
}

void CabCompressionContext::CloseCabinetContext(bool raiseOnFailure) {
    // The member is cleared before the library call, so that when a failure raises below, the
    // destructor does not destroy the same context a second time.
    void* handle = m_libraryHandle;
    m_libraryHandle = nullptr;
    const win::BOOL destroyed = win::FCIDestroy(handle);
    if (!destroyed && raiseOnFailure) {
        RaiseLibraryFailure("CabCompressionContext::CloseCabinetContext",
                            "Cabinet Library returned FALSE from FCIDestroy()! Error %s.\r\n%s");
    }
    // With raiseOnFailure false, a failed destroy returns quietly but leaves the collected text in
    // place.
    if (destroyed) {
        m_errorText.Empty();
    }
}

// FCI takes -1 as a request to abort, so 0 lets it go on.
int CabCompressionContext::DoFciFilePlaced(win::PCCAB, char*, win::LONG, win::BOOL) {
    return 0;
}

// The returned handle is the one that later read, write, seek and close calls bring back, and the
// table must be able to find the file by it. The reference is held until the file's own method has
// returned.
win::INT_PTR CabCompressionContext::DoFciOpen(char* file, int openFlags, int permissionMode,
                                              int* error) {
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForName(file, &m_errorText);
    return (*reference)->OpenCabFile(openFlags, permissionMode, error);
}

win::UINT CabCompressionContext::DoFciRead(win::INT_PTR handle, void* buffer, win::UINT count,
                                           int* error) {
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, &m_errorText);
    return (*reference)->ReadCabFile(handle, buffer, count, error);
}

win::UINT CabCompressionContext::DoFciWrite(win::INT_PTR handle, void* buffer, win::UINT count,
                                            int* error) {
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, &m_errorText);
    return (*reference)->WriteCabFile(handle, buffer, count, error);
}

int CabCompressionContext::DoFciClose(win::INT_PTR handle, int* error) {
    // -1 stands for no handle, so there is no file to look up; error is left untouched.
    if (handle == -1) {
        return -1;
    }
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, &m_errorText);
    // The file closes the handle while its instance still exists, and only then is the instance
    // removed. The result is kept apart so that it survives the removal.
    const int result = (*reference)->DoCloseCabFile(handle, error);
    (*reference)->RemoveInstance(handle);
    return result;
}

win::LONG CabCompressionContext::DoFciSeek(win::INT_PTR handle, win::LONG distance, int origin,
                                           int* error) {
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, &m_errorText);
    return (*reference)->SeekCabFile(handle, distance, origin, error);
}

int CabCompressionContext::DoFciDelete(char* file, int* error) {
    // The inner block ends the life of the reference before RemoveByName runs, so this method no
    // longer holds the file when its table entry goes. The entry is removed whatever DeleteCabFile
    // answered.
    int result = 0;
    {
        KlvUniquePtr<CabFileReference> reference =
            CabPseudoFileTable::GetFileForName(file, &m_errorText);
        result = (*reference)->DeleteCabFile(error);
    }
    CabPseudoFileTable::RemoveByName(file);
    return result;
}

win::BOOL CabCompressionContext::DoFciGetTempFile(char* buffer, int size) {
    ByteBuffer unused;
    // GetTempCabFile needs an object to be called on, so a throwaway file over an unused buffer
    // stands in. It is not registered here and ends with this call; only the file it makes goes
    // on.
    CabBufferAsFile dummy(CXString(u"dummyfile"), &unused, &m_errorText);
    KlvUniquePtr<CabAbstractFile> made = dummy.GetTempCabFile(buffer, size);
    if (!made) {
        return win::FALSE;
    }
    CriticalResource::Lock hold(CabPseudoFileTable::Lock());
    // Passing true hands ownership to the table. The pointer is released only after Register has
    // returned, so if registration throws, made still deletes the file.
    CabPseudoFileTable::Register(made.get(), true);
    (void)made.release();
    return win::TRUE;
}

// FALSE aborts the operation if FCI asks for a continuation cabinet; one cabinet must hold
// everything.
win::BOOL CabCompressionContext::DoFciGetNextCabinet(win::PCCAB, win::ULONG) {
    return 0;
}

// FCI opens the source file through this callback instead of DoFciOpen. The result is therefore a
// read handle that comes back through DoFciRead and DoFciClose, with date, time and attributes
// filled in for the cabinet's file entry.
win::INT_PTR CabCompressionContext::DoFciGetOpenInfo(char* name, win::USHORT* date,
                                                     win::USHORT* time, win::USHORT* attributes,
                                                     int* error) {
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForName(name, &m_errorText);
    return (*reference)->GetOpenInfo(date, time, attributes, error);
}

win::LONG CabCompressionContext::DoFciGetStatus(win::UINT type, win::ULONG, win::ULONG cb2) {
    switch (type) {
    case win::statusFile:
    case win::statusFolder:
        return 0;
    case win::statusCabinet:
        // For a finished cabinet cb2 is its actual size, and FCI expects the wanted size in
        // return, which may not be smaller. Answering cb2 accepts the cabinet as it is.
        return static_cast<win::LONG>(cb2);
    default:
        // An unknown type is noted but does not stop the work, as -1 would. The note is seen only
        // if the current step then fails, since success empties the text.
        m_errorText += InternalKelvoCP::formatToCXString(
            "CabCompressionContext::DoFciGetStatus(): Unrecognized type status %ld! Ignoring it. ",
            static_cast<win::LONG>(type));
        return 0;
    }
}

// The allocator callbacks get no user pointer from FCI, so they are static and cannot reach a
// context or its error text. The exception is caught here because it must not pass through the
// library's C frames; FCI understands null as out of memory.
void* CabCompressionContext::Allocate(win::ULONG size) noexcept {
    try {
        return MemoryPoolAllocatorServices::AllocateObjectsFromPool(1, size);
    } catch (...) {
        return nullptr;
    }
}

void CabCompressionContext::Free(void* block) noexcept {
    MemoryPoolAllocatorServices::ReturnObjectsToPool(block, 0);
}
