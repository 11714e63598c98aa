// CabBufferAsFile: a memory buffer served to the Cabinet library as a file,
// so that buffers are compressed into buffers without touching the disk. In
// fixed mode it reads (and writes within) a block the caller owns; in growable
// mode it reads and writes a ByteBuffer that grows as the library writes past
// its end. Every open gives a handle of the process-wide buffer-handle counter
// with its own position. Temporary files of the library are further growable
// buffer files with a buffer of their own.
//
// Sizes and positions are 32-bit: a write that would end past 2^31 - 1 bytes,
// or a seek that would land there, fails like any other refused write or seek.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractFile.h"
#include "compression/CabOpenBufferAsFileInstance.h"
#include "values/ByteBuffer.h"

class KELVO_API CabBufferAsFile : public CabAbstractFile {
public:
    // Fixed mode over size bytes at data (not owned), written within its size.
    CabBufferAsFile(const CXString& name, unsigned char* data, win::DWORD size,
                    CXString* errorTextTarget);
    // Fixed mode over bytes that are only read: every write is refused.
    CabBufferAsFile(const CXString& name, const unsigned char* data, win::DWORD size,
                    CXString* errorTextTarget);
    // Growable mode over target (not owned), its present bytes the file's data.
    CabBufferAsFile(const CXString& name, ByteBuffer* target, CXString* errorTextTarget);
    ~CabBufferAsFile() override;

    win::UINT ReadCabFile(Handle handle, void* buffer, win::UINT count, int* error) override;
    // Fixed mode refuses a write past the block with 0xFFFFFFFF, copying
    // nothing. The end of the data becomes the end of this write.
    win::UINT WriteCabFile(Handle handle, const void* buffer, win::UINT count, int* error) override;
    // Error 9 and -1 for a position below 0 or an unknown origin.
    win::LONG SeekCabFile(Handle handle, win::LONG distance, int origin, int* error) override;
    int DeleteCabFile(int* error) override;
    // A growable file named "cbaf0x<low>0x<high>" after a fresh locally unique
    // identifier, not registered anywhere.
    KlvUniquePtr<CabAbstractFile> GetTempCabFile(char* buffer, int size) override;
    // Date, time and attributes 0.
    Handle GetOpenInfo(win::USHORT* date, win::USHORT* time, win::USHORT* attributes,
                       int* error) override;
    // Error 2 and handle -1 when there is no buffer at all.
    KlvUniquePtr<CabAbstractOpenFileInstance> DoOpenCabFile(int openFlags, int permissionMode,
                                                            int* error) override;
    int DoCloseCabFile(Handle handle, int* error) override;

    // The instance with that handle; raises CPExceptionFileOperationCompression
    // when the file holds none.
    CabOpenBufferAsFileInstance& GetOpenBufferAsFileInstance(Handle handle) const;

    bool IsGrowable() const noexcept { return m_growable; }
    win::DWORD GetCapacity() const noexcept { return m_capacity; }
    win::DWORD GetEnd() const noexcept { return m_end; }

private:
    struct OwnBufferTag {};
    // Growable over a buffer of its own (a temporary file).
    CabBufferAsFile(OwnBufferTag, const CXString& name, CXString* errorTextTarget);

    const unsigned char* DataStart() const noexcept;

    bool m_growable;
    ByteBuffer m_ownBuffer;
    ByteBuffer* m_target = nullptr;
    const unsigned char* m_fixedData = nullptr;
    unsigned char* m_writableFixedData = nullptr; // null when the block is read only
    win::DWORD m_capacity = 0;
    win::DWORD m_end = 0;
};
