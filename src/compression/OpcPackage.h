// OpcPackage: the parts of an Open Packaging Conventions package that the
// caller wants, assembled from the ZIP entries it reads one by one with
// ZipDataReader and hands to ProcessPieceOrPart. Only watched parts are kept,
// keyed by their normalized names: the package relationships part and the
// content-types part always, others once asked for (AddPartToWatch) or as a
// derived package decides. The package owns its parts; pointers it hands out
// stay valid while it lives.
#pragma once

#include "CorvaneExport.h"
#include "compression/OpcPart.h"
#include "platform/WinError.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <map>
#include <memory>
#include <string>

class ZipDataReader;

class KELVO_API OpcPackage {
public:
    // The reader is kept for derived packages; the package itself never reads.
    explicit OpcPackage(ZipDataReader& reader);
    virtual ~OpcPackage();
    OpcPackage(const OpcPackage&) = delete;
    OpcPackage& operator=(const OpcPackage&) = delete;

    // "/_rels/.rels" and "/[content_types].xml".
    static CXString GetPackageLevelRelationshipsNormalizedPartName();
    static CXString GetContentTypesNormalizedPartName();

    // The watched part of the item's part name, or null (for the complete
    // form, null also while the part is incomplete).
    OpcPart* TryToGetWatchedPart(const CXString& name);
    OpcPart* TryToGetCompleteWatchedPart(const CXString& name);
    // The watched part of the item's part name, made and entered when new.
    OpcPart* AddPartToWatch(const CXString& name);
    // Routes one ZIP entry to its watched part (watching it first when the
    // package wants it); an entry of no watched part is dropped. S_FALSE always.
    win::HRESULT ProcessPieceOrPart(CXString itemName, const ByteBuffer& data);
    // Clear that callback of the watched part; false when none is watched.
    bool UnRegisterPartChangedCallback(const CXString& name);
    bool UnRegisterPartCompletedCallback(const CXString& name);

protected:
    // Relationships parts (".rels" in any case) and the content-types part.
    virtual bool ShouldAutomaticallyAddAsPartToWatch(const CXString& partName,
                                                     const CXString& extension);

private:
    [[maybe_unused]] ZipDataReader& m_zipReader;
    // Ordinal order of the UTF-16 names.
    std::map<std::u16string, std::unique_ptr<OpcPart>> m_watchedParts;
};
