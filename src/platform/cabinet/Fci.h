// FCI: the Cabinet library's compressor in the Windows calling form. A caller
// makes a context with its allocator, file callbacks and the first cabinet's
// description (CCAB), adds files, flushes the folder and the cabinet, and
// destroys the context. Every byte goes through the callbacks: the sources are
// opened through the open-info callback, the data blocks of the current
// folder go to one temporary file (named by the temporary-file callback,
// opened with _O_CREAT | _O_EXCL so that nothing planted at the name is
// followed, deleted by the delete callback when the context ends), and the
// cabinet is written through the open callback at szCabPath followed by szCab.
//
// Written: MS-CAB 1.3. One folder per FCIFlushFolder (a file of another
// compression type, or a folder reaching cbFolderThresh compressed bytes,
// starts the next folder), MSZIP blocks ("CK" and one deflate stream of up to
// 32768 bytes, each block's history carried into the next) or stored blocks,
// every data block with its MS-CAB checksum. Differs from Windows: a cabinet
// is never split into a set (cb only bounds the size: a cabinet that would
// pass it fails with FCIERR_CAB_FILE), no reserve areas are written (a CCAB
// asking for one makes FCICreate fail with FCIERR_CAB_FILE), and the Quantum
// and LZX types are refused with FCIERR_BAD_COMPR_TYPE.
//
// Failures answer FALSE (FCICreate null) and fill the ERF: erfOper the FCIERR
// code, erfType the errno of the failing file callback.
#pragma once

#include "CorvaneExport.h"
#include "platform/cabinet/CabinetTypes.h"

namespace win {

enum FCIERROR : int {
    FCIERR_NONE = 0,
    FCIERR_OPEN_SRC = 1,
    FCIERR_READ_SRC = 2,
    FCIERR_ALLOC_FAIL = 3,
    FCIERR_TEMP_FILE = 4,
    FCIERR_BAD_COMPR_TYPE = 5,
    FCIERR_CAB_FILE = 6,
    FCIERR_USER_ABORT = 7,
    FCIERR_MCI_FAIL = 8,
};

// The cabinet being written.
struct CCAB {
    ULONG cb;             // most bytes of the cabinet
    ULONG cbFolderThresh; // compressed bytes after which a folder is closed
    UINT cbReserveCFHeader;
    UINT cbReserveCFFolder;
    UINT cbReserveCFData;
    int iCab; // number of the cabinet in its set
    int iDisk;
    int fFailOnIncompressible;
    USHORT setID;
    char szDisk[CB_MAX_DISK_NAME];
    char szCab[CB_MAX_CABINET_NAME];
    char szCabPath[CB_MAX_CAB_PATH];
};
using PCCAB = CCAB*;

using HFCI = void*;

// Status types.
inline constexpr UINT statusFile = 0;    // cb1 compressed, cb2 uncompressed bytes of a block
inline constexpr UINT statusFolder = 1;  // cb1 bytes of the folder written, cb2 its total
inline constexpr UINT statusCabinet = 2; // cb1 estimated, cb2 actual size; the answer is the
                                         // size wanted (-1 aborts)

using PFNFCIALLOC = void* (*)(ULONG cb);
using PFNFCIFREE = void (*)(void* memory);
using PFNFCIOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode, int* err, void* pv);
using PFNFCIREAD = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
using PFNFCIWRITE = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
using PFNFCICLOSE = int (*)(INT_PTR hf, int* err, void* pv);
using PFNFCISEEK = LONG (*)(INT_PTR hf, LONG dist, int seektype, int* err, void* pv);
using PFNFCIDELETE = int (*)(char* pszFile, int* err, void* pv);
using PFNFCIGETTEMPFILE = BOOL (*)(char* pszTempName, int cbTempName, void* pv);
using PFNFCIFILEPLACED = int (*)(PCCAB pccab, char* pszFile, LONG cbFile, BOOL fContinuation,
                                 void* pv);
using PFNFCIGETNEXTCABINET = BOOL (*)(PCCAB pccab, ULONG cbPrevCab, void* pv);
using PFNFCISTATUS = LONG (*)(UINT typeStatus, ULONG cb1, ULONG cb2, void* pv);
using PFNFCIGETOPENINFO = INT_PTR (*)(char* pszName, USHORT* pdate, USHORT* ptime, USHORT* pattribs,
                                      int* err, void* pv);

// pv is handed to every callback as its last argument.
KELVO_API HFCI FCICreate(ERF* perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
                         PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite,
                         PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete,
                         PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv) noexcept;
// Reads the whole source (opened through pfnfcigoi, closed when read) and
// stores it under pszFileName (at most 255 bytes; _A_NAME_IS_UTF is set when
// it is not plain ASCII). typeCompress: tcompTYPE_NONE or tcompTYPE_MSZIP.
KELVO_API BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                          PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis,
                          PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress) noexcept;
KELVO_API BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc,
                              PFNFCISTATUS pfnfcis) noexcept;
// Writes the cabinet of the files added since the last flush. fGetNextCab asks
// for the next cabinet's description at once; otherwise it is asked for when a
// file is added after this flush.
KELVO_API BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc,
                               PFNFCISTATUS pfnfcis) noexcept;
// Closes and deletes the temporary file and frees the context; FALSE for a
// handle that is no FCI context.
KELVO_API BOOL FCIDestroy(HFCI hfci) noexcept;

} // namespace win
