// CabContext: what a compression or an expansion through the Cabinet library
// shares: the library's error record, the error text every file of the
// operation appends its messages to, the two files of the operation and the
// library's context handle. Making a context counts it into the pseudo-file
// table (CabPseudoFileTable::Acquire) and points both files' error texts at
// the context's; ending it counts it out, and the last context to end has the
// table delete its owned files.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabAbstractFile.h"
#include "platform/cabinet/CabinetTypes.h"
#include "text/CXString.h"

class KELVO_API CabContext {
public:
    // The size of every name buffer handed to the library, NUL included.
    static constexpr int kNameBufferSize = 256;
    using NameBuffer = char[kNameBufferSize];

    virtual ~CabContext();
    // Does nothing.
    virtual void Reserved() {}
    // The FCIERR or FDIERROR text of a code.
    virtual CXString GetErrorCodeText(int code) const = 0;

    // "None" when no error is recorded, else "<oper>: <code text> (err type=<type>)".
    CXString GetErrorRecordText() const;

    // Fill a name buffer in the ANSI code page; raise
    // CPExceptionFileOperationCompression when the name does not fit.
    void GetNameWithoutPathFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                                          const char* contextText) const;
    void GetPathFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                               const char* contextText) const;
    void GetPathAndNameFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                                      const char* contextText) const;

    win::ERF& GetErrorRecord() noexcept { return m_errorRecord; }
    CXString& GetErrorText() noexcept { return m_errorText; }
    const CXString& GetErrorText() const noexcept { return m_errorText; }

protected:
    // Either file may be null.
    CabContext(CabAbstractFile* source, CabAbstractFile* destination);
    CabContext(const CabContext&) = delete;
    CabContext& operator=(const CabContext&) = delete;

    // Raises CPExceptionCompression with the error-record text and the error
    // text as the two arguments of format.
    [[noreturn]] void RaiseLibraryFailure(const char* function, const char* format) const;

    CabAbstractFile* m_source;
    CabAbstractFile* m_destination;
    win::ERF m_errorRecord{0, 0, 0};
    CXString m_errorText;
    void* m_libraryHandle = nullptr;
};
