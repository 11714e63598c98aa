// CabAbstractFile: a file as the Cabinet library's callbacks see it, known by
// a name and by the handles opened on it. A memory buffer (CabBufferAsFile)
// and a disk file (CabFile) are its two kinds; the pseudo-file table
// (CabPseudoFileTable) maps names and handles to them.
//
// The operations reached from the Cabinet callbacks never throw on their own:
// they answer the C-runtime style failure value (-1, 0xFFFFFFFF for counts)
// with an error number, and append a message to the error text the file was
// pointed at (the calling context's, else the file's own). The one exception is
// a buffer file asked about a handle it does not hold, which the table never
// does.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractOpenFileInstance.h"
#include "platform/cabinet/CabinetTypes.h"
#include "text/CXString.h"
#include "text/memory/KlvUniquePtr.h"

#include <vector>

class KELVO_API CabAbstractFile {
public:
    using Handle = win::INT_PTR;

    virtual ~CabAbstractFile();
    // Bytes read, or 0xFFFFFFFF.
    virtual win::UINT ReadCabFile(Handle handle, void* buffer, win::UINT count, int* error) = 0;
    // Bytes written, or 0xFFFFFFFF.
    virtual win::UINT WriteCabFile(Handle handle, const void* buffer, win::UINT count,
                                   int* error) = 0;
    // origin 0 from the start, 1 from the position, 2 from the end; the new
    // position, or -1.
    virtual win::LONG SeekCabFile(Handle handle, win::LONG distance, int origin, int* error) = 0;
    virtual int DeleteCabFile(int* error) = 0;
    // A new file of a fresh temporary name, written NUL-terminated into buffer;
    // null on failure.
    virtual KlvUniquePtr<CabAbstractFile> GetTempCabFile(char* buffer, int size) = 0;
    // Opens the file for reading and tells its DOS date, time and attributes;
    // the handle, or -1.
    virtual Handle GetOpenInfo(win::USHORT* date, win::USHORT* time, win::USHORT* attributes,
                               int* error) = 0;
    // Does nothing.
    virtual void Reserved() {}
    // A new instance; its handle is -1 when the open failed.
    virtual KlvUniquePtr<CabAbstractOpenFileInstance>
    DoOpenCabFile(int openFlags, int permissionMode, int* error) = 0;
    // Closes the handle; the instance stays listed (the caller removes it).
    virtual int DoCloseCabFile(Handle handle, int* error) = 0;

    // DoOpenCabFile, and the instance kept unless its handle is -1 or already
    // listed; the handle.
    Handle OpenCabFile(int openFlags, int permissionMode, int* error);
    // With the close-all flag set, closes and drops every instance; what a
    // close throws is reported and not passed on.
    void DoCommonDestroy() noexcept;

    // The name up to and including its last backslash (see the source for the
    // double-quote rule); empty without a backslash.
    CXString GetPathPart() const;
    // GetPathPart in the ANSI code page into buffer (size bytes, NUL at the
    // last byte written); true when the path is empty or something was
    // written.
    bool CopyPathPart(char* buffer, int size) const;

    const CXString& GetName() const noexcept { return m_name; }
    bool GetCloseAllFlag() const noexcept { return m_closeAll; }
    void SetCloseAllFlag(bool closeAll) noexcept { m_closeAll = closeAll; }

    // The listed instance with that handle, or null.
    CabAbstractOpenFileInstance* FindInstance(Handle handle) const noexcept;
    // Appends a copy of an instance (a handle the file did not open itself).
    void AddInstance(const CabAbstractOpenFileInstance& instance);
    // Deletes and drops the first instance with that handle.
    void RemoveInstance(Handle handle) noexcept;
    std::size_t GetInstanceCount() const noexcept { return m_instances.size(); }

    // Where messages go: the target, or the own text when it is null.
    CXString& GetEffectiveErrorText() noexcept;
    CXString* GetErrorTextTarget() const noexcept { return m_errorTextTarget; }
    void SetErrorTextTarget(CXString* target) noexcept { m_errorTextTarget = target; }
    void AppendErrorText(const CXString& message);

protected:
    CabAbstractFile(const CXString& name, CXString* errorTextTarget);
    CabAbstractFile(const CabAbstractFile&) = delete;
    CabAbstractFile& operator=(const CabAbstractFile&) = delete;

    std::vector<KlvUniquePtr<CabAbstractOpenFileInstance>>& Instances() noexcept {
        return m_instances;
    }

private:
    CXString m_name;
    bool m_closeAll = false;
    std::vector<KlvUniquePtr<CabAbstractOpenFileInstance>> m_instances;
    CXString m_ownErrorText;
    CXString* m_errorTextTarget;
};
