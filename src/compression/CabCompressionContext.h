// CabCompressionContext: builds a one-file MSZIP cabinet with FCI. The source
// file is added under its name without path, and the cabinet is written to
// the destination file (its path and name in the CCAB). Every file FCI opens,
// reads, writes, seeks, closes, deletes or asks about goes through the
// pseudo-file table; FCI's temporary files become growable buffer files that
// the table owns.
//
// Each step that the library refuses raises CPExceptionCompression with the
// error-record text and the collected error text; a name that does not fit
// the CCAB raises CPExceptionFileOperationCompression. The destructor destroys
// an FCI context that is still open.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabContext.h"
#include "platform/cabinet/Fci.h"

class KELVO_API CabCompressionContext : public CabContext {
public:
    CabCompressionContext(CabAbstractFile* source, CabAbstractFile* destination);
    ~CabCompressionContext() override;

    // The FCIERR text of a code.
    CXString GetErrorCodeText(int code) const override;

    // OpenCabinetContext, AddFile, FlushFolder, FlushCabinet, then
    // CloseCabinetContext(true); stops at the first exception.
    void CreateCabinet();
    void OpenCabinetContext();
    void AddFile();
    void FlushFolder();
    void FlushCabinet();
    void CloseCabinetContext(bool raiseOnFailure);

    // The FCI callbacks, each reached through a static function that finds the
    // context in its last argument.
    virtual int DoFciFilePlaced(win::PCCAB cabinet, char* file, win::LONG size,
                                win::BOOL continued);
    virtual win::INT_PTR DoFciOpen(char* file, int openFlags, int permissionMode, int* error);
    virtual win::UINT DoFciRead(win::INT_PTR handle, void* buffer, win::UINT count, int* error);
    virtual win::UINT DoFciWrite(win::INT_PTR handle, void* buffer, win::UINT count, int* error);
    virtual int DoFciClose(win::INT_PTR handle, int* error);
    virtual win::LONG DoFciSeek(win::INT_PTR handle, win::LONG distance, int origin, int* error);
    virtual int DoFciDelete(char* file, int* error);
    virtual win::BOOL DoFciGetTempFile(char* buffer, int size);
    virtual win::BOOL DoFciGetNextCabinet(win::PCCAB cabinet, win::ULONG previousSize);
    virtual win::INT_PTR DoFciGetOpenInfo(char* name, win::USHORT* date, win::USHORT* time,
                                          win::USHORT* attributes, int* error);
    virtual win::LONG DoFciGetStatus(win::UINT type, win::ULONG cb1, win::ULONG cb2);

    // The library's allocator callbacks (shared with expansion): a failure
    // answers null instead of raising.
    static void* Allocate(win::ULONG size) noexcept;
    static void Free(void* block) noexcept;
};
