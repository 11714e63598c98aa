/*
 * Expands a cabinet that holds one file by driving FDI and answering its callbacks. The calls go
 * OpenCabinetContext, ValidateCabinet, DecompressCabinetFile, CloseCabinetContext, because the
 * later ones need the library handle made by the first. FDI's file callbacks are plain functions
 * that find their file through the pseudo-file table, by name on open and by handle afterwards,
 * while notifications reach the object through the pointer given to FDICopy. Messages from the two
 * files gather in m_errorText, which a successful step empties so that the next failure does not
 * report them.
 */
#include "compression/CabDecompressionContext.h"

#include "compression/CabCompressionContext.h"
#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/InternalKelvoCP.h"

namespace {

// The FDI file callbacks get no context: each counts itself into the table
// for the call and looks files up with no error-text target.
class TableUse {
public:
    TableUse() { CabPseudoFileTable::Acquire(); }
    ~TableUse() { CabPseudoFileTable::Release(); }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;
};

win::INT_PTR openFile(char* file, int flags, int mode) {
    // Declared before the reference here and in the callbacks below, so it is destroyed last: the
    // table stays counted until the reference has let go of its file.
    const TableUse use;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference = CabPseudoFileTable::GetFileForName(file, nullptr);
    // The local error value is dropped, since FDI's callback has no place for it; the library
    // learns of a failure from the returned handle alone.
    return (*reference)->OpenCabFile(flags, mode, &error);
}

win::UINT readFile(win::INT_PTR handle, void* buffer, win::UINT count) {
    const TableUse use;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, nullptr);
    return (*reference)->ReadCabFile(handle, buffer, count, &error);
}

win::UINT writeFile(win::INT_PTR handle, void* buffer, win::UINT count) {
    const TableUse use;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, nullptr);
    return (*reference)->WriteCabFile(handle, buffer, count, &error);
}

int closeFile(win::INT_PTR handle) {
    // A handle of -1 stands for an open that failed, so it is answered at once without a table
    // lookup.
    if (handle == -1) {
        return -1;
    }
    const TableUse use;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, nullptr);
    // The instance is still listed while the handle is closed and is taken off afterwards, whether
    // or not the close worked. The result is kept aside because it is the close that FDI asks
    // about.
    const int result = (*reference)->DoCloseCabFile(handle, &error);
    (*reference)->RemoveInstance(handle);
    return result;
}

win::LONG seekFile(win::INT_PTR handle, win::LONG distance, int origin) {
    const TableUse use;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForHandle(handle, nullptr);
    return (*reference)->SeekCabFile(handle, distance, origin, &error);
}

win::INT_PTR notify(win::FDINOTIFICATIONTYPE type, win::FDINOTIFICATION* notification) {
    // pv carries the last argument of FDICopy, which DecompressCabinetFile sets to this; the cast
    // is valid only for that type.
    return static_cast<CabDecompressionContext*>(notification->pv)
        ->DoFdiNotify(type, *notification);
}

// Starts with a space because the name getters' formats put it straight after the closing bracket
// of the file name.
constexpr const char* kCopyContext =
    " while preparing to call FDICopy in CabDecompressionContext::DecompressCabinetFile()";

} // namespace

CabDecompressionContext::CabDecompressionContext(CabAbstractFile* source,
                                                 CabAbstractFile* destination)
    : CabContext(source, destination) {}

CabDecompressionContext::~CabDecompressionContext() {
    // The handle is still set here only if CloseCabinetContext did not run, for example after a
    // step raised. This body runs before the base destructor, so the error record the library was
    // given still exists. The result is ignored, as a destructor must not throw.
    if (m_libraryHandle != nullptr) {
        win::FDIDestroy(m_libraryHandle);
        m_libraryHandle = nullptr;
    }
}

CXString CabDecompressionContext::GetErrorCodeText(int code) const {
    switch (code) {
    case win::FDIERROR_NONE:
        return CXString(u"FDIERROR_NONE (No error)");
    case win::FDIERROR_CABINET_NOT_FOUND:
        return CXString(u"FDIERROR_CABINET_NOT_FOUND (Cabinet not found)");
    case win::FDIERROR_NOT_A_CABINET:
        return CXString(u"FDIERROR_NOT_A_CABINET (Cabinet file does not have the correct format)");
    case win::FDIERROR_UNKNOWN_CABINET_VERSION:
        return CXString(
            u"FDIERROR_UNKNOWN_CABINET_VERSION (Cabinet file has an unknown version number)");
    case win::FDIERROR_CORRUPT_CABINET:
        return CXString(u"FDIERROR_CORRUPT_CABINET (Cabinet file is corrupt)");
    case win::FDIERROR_ALLOC_FAIL:
        return CXString(u"FDIERROR_ALLOC_FAIL (Could not allocate enough memory)");
    case win::FDIERROR_BAD_COMPR_TYPE:
        return CXString(u"FDIERROR_BAD_COMPR_TYPE (Unknown compression type in a cabinet folder)");
    case win::FDIERROR_MDI_FAIL:
        return CXString(u"FDIERROR_MDI_FAIL (Failure decompressing data from a cabinet file)");
    case win::FDIERROR_TARGET_FILE:
        return CXString(u"FDIERROR_TARGET_FILE (Failure writing to target file)");
    case win::FDIERROR_RESERVE_MISMATCH:
        return CXString(
            u"FDIERROR_RESERVE_MISMATCH (Cabinets in a set do not have the same RESERVE sizes)");
    case win::FDIERROR_WRONG_CABINET:
        return CXString(
            u"FDIERROR_WRONG_CABINET (Cabinet returned on fdintNEXT_CABINET is incorrect)");
    case win::FDIERROR_USER_ABORT:
        return CXString(u"FDIERROR_USER_ABORT (FDI aborted)");
    default:
        return CXString(u"Unknown FDIERROR_XXX value");
    }
}

void CabDecompressionContext::OpenCabinetContext() {
    m_libraryHandle =
        win::FDICreate(&CabCompressionContext::Allocate, &CabCompressionContext::Free, &openFile,
                       &readFile, &writeFile, &closeFile, &seekFile, 1, &m_errorRecord);
    if (m_libraryHandle == nullptr) {
        RaiseLibraryFailure("CabDecompressionContext::OpenCabinetContext",
                            "Cabinet Library returned a NULL context from FDICreate()! Error "
                            "%s.\r\n%s");
    }
    m_errorText.Empty();
}

void CabDecompressionContext::ValidateCabinet() {
    int error = 0;
    // The source is opened directly rather than through openFile, but FDIIsCabinet then reads and
    // seeks with this handle through the callbacks, so the table must be able to resolve it.
    const win::INT_PTR handle = m_source->OpenCabFile(0x8020, 0, &error);
    if (handle == -1) {
        kelvoThrow<CPExceptionFileOperationCompression>(
            KELVO_THROW_SITE_IN("CPExceptionFileOperationCompression",
                                "CabDecompressionContext::ValidateCabinet", KC_COMPRESS),
            "Failed to open the input file (%s)! Error %s.\r\n%s", m_source->GetName(),
            GetErrorRecordText(), m_errorText);
    }
    win::FDICABINETINFO information{};
    const win::BOOL isCabinet = win::FDIIsCabinet(m_libraryHandle, handle, &information);
    // Closing comes before either result is tested, so the handle is released even when the file
    // turns out to be no cabinet. That verdict is reported first; a failed close is raised only
    // for a valid cabinet.
    const int closed = m_source->DoCloseCabFile(handle, &error);
    m_source->RemoveInstance(handle);
    if (!isCabinet) {
        RaiseLibraryFailure("CabDecompressionContext::ValidateCabinet",
                            "Cabinet Library returned FALSE from FDIIsCabinet()! Error %s.\r\n%s");
    }
    if (closed == -1) {
        kelvoThrow<CPExceptionFileOperationCompression>(
            KELVO_THROW_SITE_IN("CPExceptionFileOperationCompression",
                                "CabDecompressionContext::ValidateCabinet", KC_COMPRESS),
            "Failed to close the input file (%s)! Error %s.\r\n%s", m_source->GetName(),
            GetErrorRecordText(), m_errorText);
    }
    m_errorText.Empty();
}

void CabDecompressionContext::DecompressCabinetFile() {
    NameBuffer name;
    NameBuffer path;
    GetNameWithoutPathFromFileObject(*m_source, name, kCopyContext);
    GetPathFromFileObject(*m_source, path, kCopyContext);
    // Reset for every copy, so a second call on the same context can expand the destination again.
    m_destinationCopied = false;
    // FDICopy takes the cabinet's name and folder as two strings and hands them joined to
    // openFile. A -1 returned by a notification also ends up here as FALSE.
    if (!win::FDICopy(m_libraryHandle, name, path, 0, &notify, nullptr, this)) {
        RaiseLibraryFailure("CabDecompressionContext::DecompressCabinetFile",
                            "Cabinet Library returned FALSE from FDICopy()! Error %s.\r\n%s");
    }
    m_errorText.Empty();
}

void CabDecompressionContext::CloseCabinetContext(bool raiseOnFailure) {
    // The member is cleared before the library call, so if this raises, the destructor does not
    // destroy the same handle a second time.
    void* handle = m_libraryHandle;
    m_libraryHandle = nullptr;
    const win::BOOL destroyed = win::FDIDestroy(handle);
    if (!destroyed && raiseOnFailure) {
        RaiseLibraryFailure("CabDecompressionContext::CloseCabinetContext",
                            "Cabinet Library returned FALSE from FDIDestroy()! Error %s.\r\n%s");
    }
    // With raiseOnFailure false, a failed destroy is silent but leaves the collected messages in
    // place for the caller to read.
    if (destroyed) {
        m_errorText.Empty();
    }
}

win::INT_PTR CabDecompressionContext::CopyFile(const win::FDINOTIFICATION& notification) {
    const CXString stored(notification.psz1);
    // A null or unnamed destination matches nothing, so each stored file is then refused. With a
    // destination named "a.txt", a cabinet holding "b.txt" fails the comparison, and one holding
    // "a.txt" twice passes once and is stopped by m_destinationCopied the second time.
    const bool isDestination = m_destination != nullptr && !m_destination->GetName().IsEmpty() &&
                               stored.Compare(m_destination->GetName()) == 0;
    if (!isDestination || m_destinationCopied) {
        m_errorText += InternalKelvoCP::formatToCXString(
            "CabDecompressionContext::DoFdiNotify(): The cabinet holds the file '%s' where only "
            "one file, '%s', is expected; it is not expanded. ",
            stored, m_destination != nullptr ? m_destination->GetName() : CXString());
        // To FDI, -1 aborts the whole copy, whereas 0 would skip this file and go on.
        return -1;
    }
    // Set before the open, so even a failed attempt uses up the one permitted copy.
    m_destinationCopied = true;
    int error = 0;
    KlvUniquePtr<CabFileReference> reference =
        CabPseudoFileTable::GetFileForName(notification.psz1, &m_errorText);
    return (*reference)->OpenCabFile(0x8121, 0x180, &error);
}

win::INT_PTR CabDecompressionContext::DoFdiNotify(win::FDINOTIFICATIONTYPE type,
                                                  win::FDINOTIFICATION& notification) {
    // The meaning of the answer depends on the notification: 0 lets the information types go on,
    // -1 aborts, a copy request expects a handle, and a close request expects TRUE or FALSE.
    switch (type) {
    case win::fdintCABINET_INFO:
    case win::fdintENUMERATE:
        return 0;
    // Both arise when a file is spread over several cabinets, so a cabinet set ends the copy here.
    case win::fdintPARTIAL_FILE:
    case win::fdintNEXT_CABINET:
        return -1;
    case win::fdintCOPY_FILE:
        return CopyFile(notification);
    // FDI leaves closing the handle returned by CopyFile to this notification and does not call
    // closeFile for it. DoCloseCabFile's 0 for success has to be turned into TRUE.
    case win::fdintCLOSE_FILE_INFO: {
        int error = 0;
        KlvUniquePtr<CabFileReference> reference =
            CabPseudoFileTable::GetFileForHandle(notification.hf, &m_errorText);
        const int closed = (*reference)->DoCloseCabFile(notification.hf, &error);
        (*reference)->RemoveInstance(notification.hf);
        return closed == 0 ? win::TRUE : win::FALSE;
    }
    default:
        return 0;
    }
}
