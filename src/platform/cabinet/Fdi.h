// FDI: the Cabinet library's expander in the Windows calling form. A caller
// makes a context with its allocator and file callbacks, may ask whether an
// open file is a cabinet (FDIIsCabinet), and expands a cabinet with FDICopy,
// which opens it by szCabPath followed by szCabinet and tells the caller about
// each file through the notification callback: the caller answers a
// fdintCOPY_FILE with the handle to write the file into (0 skips the file, -1
// aborts) and gets the handle back in fdintCLOSE_FILE_INFO to close it.
//
// Read: MS-CAB 1.3 cabinets as Windows tools and gcab write them: reserve
// areas, the previous and next cabinet names, any number of folders and
// files, stored and MSZIP folders (each MSZIP block "CK" and deflate data that
// may refer back into the blocks before it, up to 32 KiB). Every length and
// offset is checked against the cabinet and its limits; a data block whose
// checksum is not 0 must match it. A file continued from a previous cabinet is
// offered as fdintPARTIAL_FILE; sets of cabinets are not followed: a file
// continued into the next cabinet asks fdintNEXT_CABINET, and then fails with
// FDIERROR_CABINET_NOT_FOUND unless the caller aborts. Quantum and LZX
// folders fail with FDIERROR_BAD_COMPR_TYPE.
//
// Failures answer FALSE (FDICreate null) and fill the ERF with the FDIERROR
// code. A file handed out for writing is closed through the close callback
// when the copy fails.
#pragma once

#include "CorvaneExport.h"
#include "platform/cabinet/CabinetTypes.h"

namespace win {

enum FDIERROR : int {
    FDIERROR_NONE = 0,
    FDIERROR_CABINET_NOT_FOUND = 1,
    FDIERROR_NOT_A_CABINET = 2,
    FDIERROR_UNKNOWN_CABINET_VERSION = 3,
    FDIERROR_CORRUPT_CABINET = 4,
    FDIERROR_ALLOC_FAIL = 5,
    FDIERROR_BAD_COMPR_TYPE = 6,
    FDIERROR_MDI_FAIL = 7,
    FDIERROR_TARGET_FILE = 8,
    FDIERROR_RESERVE_MISMATCH = 9,
    FDIERROR_WRONG_CABINET = 10,
    FDIERROR_USER_ABORT = 11,
};

using HFDI = void*;

struct FDICABINETINFO {
    LONG cbCabinet;
    USHORT cFolders;
    USHORT cFiles;
    USHORT setID;
    USHORT iCabinet;
    BOOL fReserve;
    BOOL hasprev;
    BOOL hasnext;
};

enum FDINOTIFICATIONTYPE : int {
    fdintCABINET_INFO = 0,    // psz1 next cabinet, psz2 next disk, psz3 cabinet path
    fdintPARTIAL_FILE = 1,    // psz1 file, psz2 first cabinet, psz3 first disk
    fdintCOPY_FILE = 2,       // psz1 file, cb size, date, time, attribs
    fdintCLOSE_FILE_INFO = 3, // psz1 file, hf, date, time, attribs, cb run after extraction
    fdintNEXT_CABINET = 4,    // psz1 next cabinet, psz2 next disk, psz3 path, fdie why
    fdintENUMERATE = 5,
};

struct FDINOTIFICATION {
    LONG cb;
    char* psz1;
    char* psz2;
    char* psz3;
    void* pv; // the caller's pvUser
    INT_PTR hf;
    USHORT date;
    USHORT time;
    USHORT attribs;
    USHORT setID;
    USHORT iCabinet;
    USHORT iFolder;
    FDIERROR fdie;
};

// The cpu type argument: any value is accepted.
inline constexpr int cpuUNKNOWN = -1;
inline constexpr int cpu80286 = 0;
inline constexpr int cpu80386 = 1;

using PFNALLOC = void* (*)(ULONG cb);
using PFNFREE = void (*)(void* memory);
using PFNOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode);
using PFNREAD = UINT (*)(INT_PTR hf, void* pv, UINT cb);
using PFNWRITE = UINT (*)(INT_PTR hf, void* pv, UINT cb);
using PFNCLOSE = int (*)(INT_PTR hf);
using PFNSEEK = LONG (*)(INT_PTR hf, LONG dist, int seektype);
using PFNFDINOTIFY = INT_PTR (*)(FDINOTIFICATIONTYPE fdint, FDINOTIFICATION* pfdin);
// Decryption is not supported: the callback is never called.
using PFNFDIDECRYPT = int (*)(void* pfdid);

KELVO_API HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
                         PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType,
                         ERF* perf) noexcept;
// Reads the header at hf's position; TRUE and info filled for a cabinet,
// FALSE with FDIERROR_NOT_A_CABINET (or FDIERROR_UNKNOWN_CABINET_VERSION)
// otherwise. hf stays open.
KELVO_API BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, FDICABINETINFO* pfdici) noexcept;
// flags are not used.
KELVO_API BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags,
                       PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT pfnfdid, void* pvUser) noexcept;
KELVO_API BOOL FDIDestroy(HFDI hfdi) noexcept;

} // namespace win
