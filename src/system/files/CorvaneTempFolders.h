// CorvaneTempFolders: the driver family's temp folder, one per machine and
// shared by all its users and processes, "Kelvo\PrinterDriver\V6.0\Temp"
// under ProgramData, usually C:\ProgramData\Kelvo\PrinterDriver\V6.0\Temp. Its path,
// the folder when it is there, the folder created (with the shared access
// list of SharedFolderAccessList.h) or collected (files older than two weeks,
// at most once a day, XFolder::GarbageCollectFolder), unique temp files
// "KLT<hex>.tmp" in it, and its access list applied again.
//
// Nothing here throws for a Windows failure (an empty text or false), but the
// members that collect the folder let the collection's marker-write
// exceptions through (CPExceptionCreateFileForWriting, CPExceptionWriteFile).
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "text/CXString.h"

class ClientJobData2ReaderWriter;

class KELVO_API CorvaneTempFolders {
public:
    CorvaneTempFolders();
    virtual ~CorvaneTempFolders();
    virtual void Dump(DumpArgs arguments) const;

    // The path when the folder is there (or cannot be told not to be: an
    // attribute error other than "not found"); an empty text otherwise. Makes
    // nothing.
    static CXString GetCorvaneDriverTempFolder();
    // The folder, collected when it is there, else created with its access
    // list; an empty text when it cannot be made (a file of that name).
    static CXString GetOrCreateAndGcCorvaneDriverTempFolder();
    // A new empty file with a name no other has, in the folder obtained as
    // GetOrCreateAndGcCorvaneDriverTempFolder does; an empty text on failure.
    // The argument is accepted and not used: every name begins with "KLT".
    static CXString GetTempFileNameW(const char* unused);
    // Applies the access list to the folder; false when it is not there.
    static bool SetDriverTempFolderPermissions();

protected:
    // The folder's path, or an empty text when the ProgramData folder cannot
    // be had; the disk is not looked at.
    static CXString GetCorvaneDriverTempFolderName();

    friend class ClientJobData2ReaderWriter;
};
