// CabFile: a real disk file served to the Cabinet library, for every name or
// handle the pseudo-file table does not hold. The work is done by the C
// runtime's low-level file calls on the name in the ANSI code page (at most
// 259 bytes), and by the Windows file calls where the library asks for the
// file's DOS date, time and attributes. The table makes a CabFile for one
// callback and drops it afterwards; destroying it never closes a handle, so a
// descriptor it opened lives on and a later call reaches it through a CabFile
// with an empty name and that one handle.
//
// Nothing here throws of its own: a failure answers -1 (0xFFFFFFFF for
// counts, null for GetTempCabFile), sets the error out value to errno where
// the C runtime was called, and appends one message to the error text.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractFile.h"

class KELVO_API CabFile : public CabAbstractFile {
public:
    // The name is 8-bit UTF-8 text.
    CabFile(const char* utf8Name, CXString* errorTextTarget);
    CabFile(const CXString& name, CXString* errorTextTarget);
    ~CabFile() override;

    win::UINT ReadCabFile(Handle handle, void* buffer, win::UINT count, int* error) override;
    win::UINT WriteCabFile(Handle handle, const void* buffer, win::UINT count, int* error) override;
    win::LONG SeekCabFile(Handle handle, win::LONG distance, int origin, int* error) override;
    // Closes the file's listed handles, then removes it.
    int DeleteCabFile(int* error) override;
    // Reserves a fresh "FCI" name in the temporary folder (created, then
    // removed, so that the Cabinet library creates the file itself, which it
    // does exclusively) and answers a CabFile of it.
    KlvUniquePtr<CabAbstractFile> GetTempCabFile(char* buffer, int size) override;
    // Attributes are masked with 0x27 (read-only, hidden, system, archive).
    Handle GetOpenInfo(win::USHORT* date, win::USHORT* time, win::USHORT* attributes,
                       int* error) override;
    KlvUniquePtr<CabAbstractOpenFileInstance> DoOpenCabFile(int openFlags, int permissionMode,
                                                            int* error) override;
    int DoCloseCabFile(Handle handle, int* error) override;

    // The size of the ANSI name buffer, terminator included.
    static constexpr int kAnsiNameSize = 260;

private:
    // The name in the ANSI code page into buffer; false when it does not fit.
    bool ConvertNameToAnsi(char (&buffer)[kAnsiNameSize]) const;
    void AppendFailure(const CXString& message);
};
