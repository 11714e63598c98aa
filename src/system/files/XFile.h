// XFile: a thin wrapper of one file name and one open handle of it, whose
// operations answer true or false and never throw. The handle is opened by
// CreateOrOpenFile or by the first ReadFromTheFile, and closed by CloseFile
// or the destructor; reads and writes go on from the handle's position.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "text/CXString.h"

class ByteBuffer;

class KELVO_API XFile {
public:
    explicit XFile(const CXString& fileName);
    virtual ~XFile();
    XFile(const XFile&) = delete;
    XFile& operator=(const XFile&) = delete;

    // Opens the file (GENERIC_READ, shareMode, OPEN_EXISTING) when no handle
    // is held, then reads byteCount bytes: the buffer holds byteCount bytes,
    // zero beyond those read; bytesRead (may be null) receives the count.
    // The last argument is accepted and changes nothing.
    virtual bool ReadFromTheFile(win::DWORD shareMode, win::DWORD byteCount, ByteBuffer& buffer,
                                 win::DWORD* bytesRead, bool);
    // CreateFileW with the name and these values; call it while no handle is held.
    virtual bool CreateOrOpenFile(win::DWORD desiredAccess, win::DWORD shareMode,
                                  win::SECURITY_ATTRIBUTES* security,
                                  win::DWORD creationDisposition, win::DWORD flagsAndAttributes);
    // Writes the bytes of a BSTR (its SysStringByteLen) at the current position.
    virtual bool WriteToTheFile(win::WCHAR* const& text, win::DWORD);
    // Writes the text's UTF-16 units, 2 bytes each, at the current position.
    virtual bool WriteToTheFile(CXString text, win::DWORD);
    // Writes byteCount bytes at position (0xFFFFFFFF: the current position; a
    // position of 2^31 or more cannot be set and answers false).
    virtual bool WriteToTheFile(win::DWORD byteCount, unsigned char* const data,
                                win::DWORD position);

    // True when no handle is held or it closed; a failed close keeps it.
    bool CloseFile();
    // The low 32 bits of the named file's size (not through the held handle).
    win::DWORD GetSizeOfFile();
    void* GetHandle();

private:
    bool writeBytes(const void* bytes, win::DWORD count);

    CXString m_fileName;
    win::HANDLE m_handle;
};
