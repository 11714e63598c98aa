/*
 * Rebuilds one package part from ZIP entries that carry it whole or as numbered pieces in any
 * order. ProcessPieceOrPart is the way in: a whole entry goes straight to complete, a piece goes
 * to storePiece, and the part is completed once the last index is known and every piece up to it
 * has arrived. Callbacks run inside these calls. After completion, further entries are ignored
 * until Clear resets the part.
 */
#include "compression/OpcPart.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const win::WCHAR* kPiece = u".piece";
constexpr const win::WCHAR* kLastPiece = u".last.piece";
// Pieces of at most five digits: 100000 indexes.
constexpr int kMostIndexDigits = 5;
constexpr std::size_t kLeastReceivedBits = 5;

bool endsWith(const CXString& text, const win::WCHAR* ending) {
    const int length = CXString::SafeStrlen(ending);
    return text.GetLength() >= length && text.Right(length).Compare(ending) == 0;
}

void appendUtf16Le(ByteBuffer& bytes, const char* ascii) {
    for (const char* at = ascii; *at != 0; ++at) {
        bytes.push_back(static_cast<unsigned char>(*at));
        bytes.push_back(0);
    }
}

} // namespace

OpcPart::OpcPart() = default;

OpcPart::OpcPart(const win::WCHAR* name) : m_partName(NormalizePartName(CXString(name))) {}

OpcPart::OpcPart(const win::WCHAR* name, const ByteBuffer& data)
    : m_partName(NormalizePartName(CXString(name))), m_completeData(data) {}

OpcPart::~OpcPart() = default;

// Word/Document.xml becomes /word/document.xml. A normalized name comes back unchanged, so
// normalizing twice does no harm; an empty name stays empty instead of turning into a lone slash.
CXString OpcPart::NormalizePartName(const CXString& name) {
    if (name.IsEmpty()) {
        return CXString();
    }
    CXString normalized = name[0] == u'/' ? name : u'/' + name;
    normalized.MakeLower();
    return normalized;
}

CXString OpcPart::GetNormalizedPartNameFromLogicalItemName(const CXString& name) {
    if (!endsWith(name, kPiece)) {
        return NormalizePartName(name);
    }
    // /word/document.xml/[0].piece gives /word/document.xml. With no slash, or only one at
    // position 0, no part name stands before the piece and the result is empty.
    const int slash = name.ReverseFind(u'/');
    return slash <= 0 ? CXString() : NormalizePartName(name.Left(slash));
}

CXString OpcPart::GenerateRelationshipsNormalizedPartNameFromPartName(const CXString& name) {
    const CXString normalized = NormalizePartName(name);
    const int slash = normalized.ReverseFind(u'/');
    if (slash < 0) {
        return CXString();
    }
    // /word/document.xml gives /word/_rels/document.xml.rels, and a lone slash gives /_rels/.rels,
    // the package's own relationships part.
    return normalized.Left(slash) + u"/_rels/" + normalized.Mid(slash + 1) + u".rels";
}

int OpcPart::GetIndexFromLogicalPartName(const CXString& name) {
    const int open = name.ReverseFind(u'[');
    if (open < 0) {
        return -1;
    }
    const int close = name.Find(u']', open + 1);
    const int digits = (close < 0 ? name.GetLength() : close) - open - 1;
    // With no closing bracket, the rest of the name is taken as the digits. The limit keeps the
    // index at 99999 or less, which bounds the arrays storePiece grows: [12] gives 12, [] and
    // [123456] give -1.
    if (digits < 1 || digits > kMostIndexDigits) {
        return -1;
    }
    int index = 0;
    for (int i = open + 1; i < open + 1 + digits; ++i) {
        const win::WCHAR unit = name[i];
        if (unit < u'0' || unit > u'9') {
            return -1;
        }
        index = index * 10 + (unit - u'0');
    }
    return index;
}

ByteBuffer& OpcPart::GetCompletePartData() {
    return m_completeData;
}

void OpcPart::RegisterPartChangedCallback(OpcPackage* package, OpcPartCallback callback,
                                          bool /*flag*/) {
    m_changedCallback = callback;
    m_changedCallbackPackage = package;
}

void OpcPart::RegisterPartCompletedCallback(OpcPackage* package, OpcPartCallback callback,
                                            bool /*flag*/) {
    m_completedCallback = callback;
    m_completedCallbackPackage = package;
}

void OpcPart::UnRegisterPartChangedCallbackCallback() {
    m_changedCallback = nullptr;
    m_changedCallbackPackage = nullptr;
}

void OpcPart::UnRegisterPartCompletedCallback() {
    m_completedCallback = nullptr;
    m_completedCallbackPackage = nullptr;
}

void OpcPart::Clear() {
    m_partName.Empty();
    m_pieces.clear();
    m_receivedPieces.clear();
    m_completeData.clear();
    m_isComplete = false;
    m_lastPieceIndex = -1;
}

win::HRESULT OpcPart::SetPartNameAndClearData(const CXString& name) {
    // Clears even when the new name is empty and E_FAIL comes back. Registered callbacks survive,
    // since Clear leaves them alone.
    Clear();
    m_partName = NormalizePartName(name);
    return m_partName.IsEmpty() ? win::E_FAIL : win::S_OK;
}

win::HRESULT OpcPart::ProcessPieceOrPart(const CXString& itemName, const ByteBuffer& data) {
    if (m_isComplete ||
        GetNormalizedPartNameFromLogicalItemName(itemName).Compare(m_partName) != 0) {
        return win::S_FALSE;
    }
    if (!endsWith(itemName, kPiece)) {
        if (NormalizePartName(itemName).Compare(m_partName) != 0) {
            return win::S_FALSE;
        }
        complete(data, true);
        return win::S_OK;
    }
    const int index = GetIndexFromLogicalPartName(itemName);
    if (index < 0) {
        return win::E_FAIL;
    }
    // Stored before the last index is set, so the received bits already reach that index when
    // allPiecesUpToLastArrived walks to it.
    storePiece(index, data);
    if (endsWith(itemName, kLastPiece)) {
        m_lastPieceIndex = index;
    }
    if (allPiecesUpToLastArrived()) {
        // Joined before complete sets m_isComplete; afterwards the same call would return
        // m_completeData. Pieces 0, 2 (last) and 1, arriving in that order, get here with 1.
        complete(GetAllAvailablePiecesAllowingGaps(), false);
        m_pieces.clear();
        m_pieces.shrink_to_fit();
    }
    return win::S_OK;
}

void OpcPart::storePiece(int index, const ByteBuffer& data) {
    const auto slot = static_cast<std::size_t>(index);
    if (m_pieces.size() <= slot) {
        m_pieces.resize(slot + 1);
    }
    if (m_receivedPieces.size() <= slot) {
        m_receivedPieces.resize(std::max(slot + 1, kLeastReceivedBits));
    }
    // A repeated index replaces the earlier bytes. The bit is kept apart from the data because a
    // piece that did arrive may be empty.
    m_pieces[slot] = data;
    m_receivedPieces[slot] = true;
    if (m_changedCallback != nullptr) {
        m_changedCallback(m_changedCallbackPackage, this);
    }
}

bool OpcPart::allPiecesUpToLastArrived() const {
    if (m_lastPieceIndex < 0) {
        return false;
    }
    const auto last = static_cast<std::size_t>(m_lastPieceIndex);
    return std::all_of(m_receivedPieces.begin(), m_receivedPieces.begin() + last + 1,
                       [](bool received) { return received; });
}

// A whole part hears of its change and then of its completion; a part made
// of pieces heard of each piece already.
void OpcPart::complete(ByteBuffer data, bool announceChange) {
    // Data and flag are set first, so both callbacks find the finished part.
    m_completeData = std::move(data);
    m_isComplete = true;
    if (announceChange && m_changedCallback != nullptr) {
        m_changedCallback(m_changedCallbackPackage, this);
    }
    if (m_completedCallback != nullptr) {
        m_completedCallback(m_completedCallbackPackage, this);
    }
}

ByteBuffer OpcPart::GetAllAvailablePiecesAllowingGaps() const {
    if (m_isComplete) {
        return m_completeData;
    }
    ByteBuffer joined;
    for (std::size_t index = 0; index < m_pieces.size(); ++index) {
        // Pieces 0 and 2 without 1 give the bytes of 0, a note for 1 and the bytes of 2. An empty
        // piece gets the note even if it arrived, also in the completed data.
        if (!m_pieces[index].empty()) {
            joined.append(m_pieces[index]);
            continue;
        }
        char note[128];
        std::snprintf(note, sizeof note,
                      "\n<!--Note: No data for piece: [%zu]. It is empty (perhaps intentionally), "
                      "or missing.-->\n",
                      index);
        appendUtf16Le(joined, note);
    }
    return joined;
}
