// OpcPart: one part of an Open Packaging Conventions package (ECMA-376 Part
// 2), assembled from the ZIP entries the caller reads: either one entry that
// holds the whole part, or interleaved pieces "<part name>/[n].piece", the
// last one "[n].last.piece". The part is complete once its whole data is
// known; it then takes no more data until cleared. Listeners registered for
// changes and for completion are called as data arrives.
//
// Part names are normalized: a leading "/" and all lower case.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <vector>

class OpcPackage;
class OpcPart;

// Called with the package that was registered together with the callback.
using OpcPartCallback = void (*)(OpcPackage* package, OpcPart* part);

class KELVO_API OpcPart {
public:
    OpcPart();
    explicit OpcPart(const win::WCHAR* name);
    // The data is kept as the complete data (the part is not yet marked complete).
    OpcPart(const win::WCHAR* name, const ByteBuffer& data);
    virtual ~OpcPart();

    // Empty stays empty; otherwise "/" in front when missing, then lower case.
    static CXString NormalizePartName(const CXString& name);
    // A piece's part is the folder the piece lies in; any other item is its
    // own part.
    static CXString GetNormalizedPartNameFromLogicalItemName(const CXString& name);
    // "/a/b.fdoc" -> "/a/_rels/b.fdoc.rels"; empty when the name has no "/".
    static CXString GenerateRelationshipsNormalizedPartNameFromPartName(const CXString& name);

    ByteBuffer& GetCompletePartData();
    // The flag is kept for callers; it changes nothing.
    void RegisterPartChangedCallback(OpcPackage* package, OpcPartCallback callback, bool flag);
    void RegisterPartCompletedCallback(OpcPackage* package, OpcPartCallback callback, bool flag);
    void UnRegisterPartChangedCallbackCallback();
    void UnRegisterPartCompletedCallback();

    void Clear();
    // Clear, then the normalized name: S_OK, or E_FAIL when it is empty.
    win::HRESULT SetPartNameAndClearData(const CXString& name);
    // One ZIP entry: S_OK when it was taken (a whole part or a piece), S_FALSE
    // when it belongs to another part or this one is already complete, E_FAIL
    // for a piece without an index (nothing is stored).
    win::HRESULT ProcessPieceOrPart(const CXString& itemName, const ByteBuffer& data);
    // The complete data, or the pieces so far in index order with a UTF-16LE
    // note in place of each missing or empty one.
    ByteBuffer GetAllAvailablePiecesAllowingGaps() const;
    bool IsComplete() const noexcept { return m_isComplete; }

protected:
    // The decimal number between the last "[" and the "]" after it, of 1 to 5
    // digits; -1 otherwise.
    static int GetIndexFromLogicalPartName(const CXString& name);

private:
    void storePiece(int index, const ByteBuffer& data);
    bool allPiecesUpToLastArrived() const;
    void complete(ByteBuffer data, bool announceChange);

    CXString m_partName;
    bool m_isComplete = false;
    int m_lastPieceIndex = -1;
    OpcPartCallback m_changedCallback = nullptr;
    OpcPackage* m_changedCallbackPackage = nullptr;
    OpcPartCallback m_completedCallback = nullptr;
    OpcPackage* m_completedCallbackPackage = nullptr;
    std::vector<ByteBuffer> m_pieces;
    std::vector<bool> m_receivedPieces;
    ByteBuffer m_completeData;
};
