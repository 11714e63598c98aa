/*
 * Sorts ZIP entries by normalized part name, so that the pieces of one part meet in one OpcPart.
 * The look-ups, AddPartToWatch and the unregister calls accept a piece's item name as well as a
 * part name, since each reduces it first. A part must be watched before its entries arrive,
 * because entries dropped earlier are not kept for it.
 */
#include "compression/OpcPackage.h"

#include "hosting/utilities/KelvoUtilities.h"

namespace {

std::u16string keyOf(const CXString& partName) {
    return std::u16string(static_cast<const win::WCHAR*>(partName),
                          static_cast<std::size_t>(partName.GetLength()));
}

} // namespace

OpcPackage::OpcPackage(ZipDataReader& reader) : m_zipReader(reader) {}

OpcPackage::~OpcPackage() = default;

CXString OpcPackage::GetPackageLevelRelationshipsNormalizedPartName() {
    return CXString(u"/_rels/.rels");
}

CXString OpcPackage::GetContentTypesNormalizedPartName() {
    return CXString(u"/[content_types].xml");
}

OpcPart* OpcPackage::TryToGetWatchedPart(const CXString& name) {
    const auto found =
        m_watchedParts.find(keyOf(OpcPart::GetNormalizedPartNameFromLogicalItemName(name)));
    return found == m_watchedParts.end() ? nullptr : found->second.get();
}

OpcPart* OpcPackage::TryToGetCompleteWatchedPart(const CXString& name) {
    OpcPart* part = TryToGetWatchedPart(name);
    return part != nullptr && part->IsComplete() ? part : nullptr;
}

OpcPart* OpcPackage::AddPartToWatch(const CXString& name) {
    const CXString partName = OpcPart::GetNormalizedPartNameFromLogicalItemName(name);
    // A new name enters a null pointer, which the test below fills. The map holds pointers, so
    // later insertions do not move the parts.
    std::unique_ptr<OpcPart>& slot = m_watchedParts[keyOf(partName)];
    if (!slot) {
        slot = std::make_unique<OpcPart>(static_cast<const win::WCHAR*>(partName));
    }
    return slot.get();
}

win::HRESULT OpcPackage::ProcessPieceOrPart(CXString itemName, const ByteBuffer& data) {
    const CXString partName = OpcPart::GetNormalizedPartNameFromLogicalItemName(itemName);
    OpcPart* part = TryToGetWatchedPart(partName);
    // An empty part name comes, for example, from a piece at the package root such as /[0].piece,
    // and is not watched automatically.
    if (part == nullptr && !partName.IsEmpty() &&
        ShouldAutomaticallyAddAsPartToWatch(partName,
                                            KelvoUtilities::GetExtensionFromFileName(partName))) {
        part = AddPartToWatch(partName);
    }
    if (part != nullptr) {
        // The item name is handed on, not partName, since the part still needs the piece's index
        // and ending.
        part->ProcessPieceOrPart(itemName, data);
    }
    return win::S_FALSE;
}

bool OpcPackage::UnRegisterPartChangedCallback(const CXString& name) {
    OpcPart* part = TryToGetWatchedPart(name);
    if (part != nullptr) {
        part->UnRegisterPartChangedCallbackCallback();
    }
    return part != nullptr;
}

bool OpcPackage::UnRegisterPartCompletedCallback(const CXString& name) {
    OpcPart* part = TryToGetWatchedPart(name);
    if (part != nullptr) {
        part->UnRegisterPartCompletedCallback();
    }
    return part != nullptr;
}

bool OpcPackage::ShouldAutomaticallyAddAsPartToWatch(const CXString& partName,
                                                     const CXString& extension) {
    // partName is already lower-cased, so the exact comparison also matches an entry called
    // [Content_Types].xml.
    return extension.CompareNoCase(u".rels") == 0 ||
           partName.Compare(GetContentTypesNormalizedPartName()) == 0;
}
