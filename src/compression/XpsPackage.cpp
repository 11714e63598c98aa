/*
 * Finds the job print ticket of an XPS package by following relationship targets while ZIP entries
 * are still arriving. Changes to a relationships part lead through static forwarders to a handler,
 * which searches the data received so far for a wanted type and, on a match, stores the next part
 * name and advances the state machine. Advancing drops the old listener, watches the next part and
 * examines it at once. Handlers and state machine thus call each other, and one arriving entry may
 * carry the search through several states.
 */
#include "compression/XpsPackage.h"

#include "xml/XmlLiteWrapper.h"

#include <cstring>

namespace {

constexpr const win::WCHAR* kRelationshipsNamespace =
    u"http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const win::WCHAR* kRelationshipsPath = u"/Relationships";

// Both spellings must stay in lower case, because findRelationshipTarget looks for them in lowered
// text.
const std::vector<const win::WCHAR*>& fixedRepresentationTypes() {
    static const std::vector<const win::WCHAR*> types = {
        u"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
        u"http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"};
    return types;
}

const std::vector<const win::WCHAR*>& printTicketTypes() {
    static const std::vector<const win::WCHAR*> types = {
        u"http://schemas.microsoft.com/xps/2005/06/printticket",
        u"http://schemas.openxps.org/oxps/v1.0/printticket"};
    return types;
}

// The attribute texts of the part's Relationship elements, as far as the
// part's data goes; empty when it cannot be read.
std::vector<CXString> relationshipTexts(const ByteBuffer& data) {
    XmlLiteWrapper wrapper;
    if (wrapper.LoadByteBufferAsReadOnly(data) != win::S_OK) {
        return {};
    }
    return wrapper.TryToGetChildNodeAttributesFromPartialXmlFile(CXString(kRelationshipsNamespace),
                                                                 kRelationshipsPath);
}

// The text after "target=" up to the next ";" (or the end), normalized.
CXString targetOf(const CXString& lowered) {
    // The "=" keeps "targetmode=" from matching. For "type=x;target=/a/b.xml;id=r1", the 7
    // characters of "target=" are skipped and the text is cut at the next ";", giving "/a/b.xml".
    const int at = lowered.Find(u"target=");
    if (at < 0) {
        return CXString();
    }
    CXString target = lowered.Mid(at + 7);
    const int end = target.Find(u';');
    return OpcPart::NormalizePartName(end < 0 ? target : target.Left(end));
}

} // namespace

XpsPackage::XpsPackage(ZipDataReader& reader) : OpcPackage(reader) {
    AdvanceStateMachineForGettingJobPrintTicketPart();
}

XpsPackage::~XpsPackage() = default;

OpcPart* XpsPackage::TryToGetCompleteJobPrintTicketPart() {
    // The name stays empty until the print-ticket relationship is found, so an empty name means
    // there is nothing to look up yet.
    return m_jobPrintTicketPartName.IsEmpty()
               ? nullptr
               : TryToGetCompleteWatchedPart(m_jobPrintTicketPartName);
}

bool XpsPackage::ShouldAutomaticallyAddAsPartToWatch(const CXString& partName,
                                                     const CXString& extension) {
    // A ticket's entry may precede the relationships that name it. Watching ".xml" entries from
    // the start keeps its data for when state 3 asks for it.
    return extension.CompareNoCase(u".xml") == 0 ||
           OpcPackage::ShouldAutomaticallyAddAsPartToWatch(partName, extension);
}

void XpsPackage::AdvanceStateMachineForGettingJobPrintTicketPart() {
    switch (m_state) {
    case 0: {
        // The state moves on before the handler runs, since the handler ignores calls in any other
        // state and may itself advance further. Setting it afterwards would lose the match or
        // overwrite a later state.
        m_state = 1;
        OpcPart* rels = AddPartToWatch(GetPackageLevelRelationshipsNormalizedPartName());
        rels->RegisterPartChangedCallback(this, packageLevelRelsChanged, false);
        PackageLevelRelsPartChangedCallback(rels);
        break;
    }
    case 1: {
        m_state = 2;
        UnRegisterPartChangedCallback(GetPackageLevelRelationshipsNormalizedPartName());
        OpcPart* rels = AddPartToWatch(m_fixedDocumentSequenceRelsPartName);
        rels->RegisterPartChangedCallback(this, fixedDocumentSequenceRelsChanged, false);
        // Its entry may have come before the package relationships led to it.
        FixedDocumentSequenceRelsPartChangedCallback(rels);
        break;
    }
    case 2: {
        m_state = 3;
        UnRegisterPartChangedCallback(m_fixedDocumentSequenceRelsPartName);
        OpcPart* ticket = AddPartToWatch(m_jobPrintTicketPartName);
        ticket->RegisterPartCompletedCallback(this, jobPrintTicketCompleted, false);
        // A part that is already complete takes no more data, so its completion callback would not
        // come; the handler is called directly instead.
        if (ticket->IsComplete()) {
            JobPrintTicketPartConpletedCallback(ticket);
        }
        break;
    }
    case 3:
        m_state = 4;
        UnRegisterPartCompletedCallback(m_jobPrintTicketPartName);
        break;
    default:
        break;
    }
}

// Runs again on each change, so a search that finds nothing in partial data is simply repeated
// when more arrives.
void XpsPackage::PackageLevelRelsPartChangedCallback(OpcPart* part) {
    if (m_state != 1 || part == nullptr) {
        return;
    }
    const CXString target = findRelationshipTarget(*part, fixedRepresentationTypes());
    // A target "/a/b.fdseq" gives "/a/_rels/b.fdseq.rels"; an empty target gives an empty name,
    // and the state stays at 1.
    const CXString relsName = OpcPart::GenerateRelationshipsNormalizedPartNameFromPartName(target);
    if (relsName.IsEmpty()) {
        return;
    }
    // Must be stored before advancing, as the next step watches the part by this name.
    m_fixedDocumentSequenceRelsPartName = relsName;
    AdvanceStateMachineForGettingJobPrintTicketPart();
}

void XpsPackage::FixedDocumentSequenceRelsPartChangedCallback(OpcPart* part) {
    if (m_state != 2 || part == nullptr) {
        return;
    }
    const CXString target = findRelationshipTarget(*part, printTicketTypes());
    if (target.IsEmpty()) {
        return;
    }
    m_jobPrintTicketPartName = target;
    AdvanceStateMachineForGettingJobPrintTicketPart();
}

void XpsPackage::JobPrintTicketPartConpletedCallback(OpcPart* /*part*/) {
    // The check lets only the first completion report count.
    if (m_state == 3) {
        AdvanceStateMachineForGettingJobPrintTicketPart();
    }
}

void XpsPackage::packageLevelRelsChanged(OpcPackage* package, OpcPart* part) {
    // The downcast holds because this class registers its forwarders with its own this pointer.
    static_cast<XpsPackage*>(package)->PackageLevelRelsPartChangedCallback(part);
}

void XpsPackage::fixedDocumentSequenceRelsChanged(OpcPackage* package, OpcPart* part) {
    static_cast<XpsPackage*>(package)->FixedDocumentSequenceRelsPartChangedCallback(part);
}

void XpsPackage::jobPrintTicketCompleted(OpcPackage* package, OpcPart* part) {
    static_cast<XpsPackage*>(package)->JobPrintTicketPartConpletedCallback(part);
}

CXString XpsPackage::findRelationshipTarget(OpcPart& part,
                                            const std::vector<const win::WCHAR*>& wantedTypes) {
    const ByteBuffer data = part.GetAllAvailablePiecesAllowingGaps();
    if (data.empty()) {
        return CXString();
    }
    // Each text is a copy, so lowering it is harmless. Lowering makes the type comparison
    // case-insensitive and suits part names, which are lower case anyway. A matching relationship
    // without a usable target is passed over and the search continues.
    for (CXString text : relationshipTexts(data)) {
        text.MakeLower();
        for (const win::WCHAR* type : wantedTypes) {
            if (text.Find((CXString(u"type=") + type)) >= 0) {
                const CXString target = targetOf(text);
                if (!target.IsEmpty()) {
                    return target;
                }
            }
        }
    }
    return CXString();
}
