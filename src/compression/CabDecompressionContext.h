// CabDecompressionContext: expands a cabinet with FDI. The source file is the
// cabinet; the notification handler opens each stored file by its name
// through the pseudo-file table, which finds the registered destination.
//
// Only the destination is ever written: a cabinet that names any other file,
// or names the destination twice, is refused (the copy is aborted and the
// refusal is in the error text), so a cabinet cannot reach a disk file or the
// caller's own input through a name of its choosing. A step that the library
// refuses raises CPExceptionCompression with the error-record text and the
// collected error text.
#pragma once

#include "CorvaneExport.h"
#include "compression/CabContext.h"
#include "platform/cabinet/Fdi.h"

class KELVO_API CabDecompressionContext : public CabContext {
public:
    CabDecompressionContext(CabAbstractFile* source, CabAbstractFile* destination);
    ~CabDecompressionContext() override;

    // The FDIERROR text of a code.
    CXString GetErrorCodeText(int code) const override;

    void OpenCabinetContext();
    // Opens the source and asks FDIIsCabinet; raises when it is no cabinet or
    // cannot be opened or closed.
    void ValidateCabinet();
    void DecompressCabinetFile();
    void CloseCabinetContext(bool raiseOnFailure);

    virtual win::INT_PTR DoFdiNotify(win::FDINOTIFICATIONTYPE type,
                                     win::FDINOTIFICATION& notification);

private:
    win::INT_PTR CopyFile(const win::FDINOTIFICATION& notification);

    bool m_destinationCopied = false;
};
