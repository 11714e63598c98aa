// XpsPackage: an OPC package that follows the relationships of an XPS
// document (XPS 2005/06 and OpenXPS) from the package relationships to the
// fixed document sequence, and from that part's relationships to the job
// print ticket, so that a caller feeding the ZIP entries in file order learns
// the job print ticket as soon as its part is complete.
//
// States, one step at a time:
//   0 -> 1  watch "/_rels/.rels", react to its changes
//   1 -> 2  a fixed-representation relationship was found: watch the fixed
//           document sequence's relationships part, react to its changes
//   2 -> 3  a print-ticket relationship was found: watch the ticket part,
//           react to its completion
//   3 -> 4  the ticket part is complete
// A newly watched part that already holds data (its entry came earlier in the
// file) is reacted to at once. Relationships parts are read with the XmlLite
// reader, DTDs prohibited; a part that cannot be read, or holds no wanted
// relationship, leaves the state as it was. Every ".xml" and ".rels" entry is
// watched and kept, whether or not it lies on the way to the ticket.
#pragma once

#include "CorvaneExport.h"
#include "compression/OpcPackage.h"

#include <vector>

class KELVO_API XpsPackage : public OpcPackage {
public:
    // Starts watching the package relationships (state 1).
    explicit XpsPackage(ZipDataReader& reader);
    ~XpsPackage() override;

    // The job print ticket part once it is complete; null before.
    OpcPart* TryToGetCompleteJobPrintTicketPart();

    void PackageLevelRelsPartChangedCallback(OpcPart* part);
    void FixedDocumentSequenceRelsPartChangedCallback(OpcPart* part);
    void JobPrintTicketPartConpletedCallback(OpcPart* part);

protected:
    // ".xml" in any case, then the OPC rule.
    bool ShouldAutomaticallyAddAsPartToWatch(const CXString& partName,
                                             const CXString& extension) override;
    void AdvanceStateMachineForGettingJobPrintTicketPart();

private:
    static void packageLevelRelsChanged(OpcPackage* package, OpcPart* part);
    static void fixedDocumentSequenceRelsChanged(OpcPackage* package, OpcPart* part);
    static void jobPrintTicketCompleted(OpcPackage* package, OpcPart* part);
    // The normalized target of the first relationship of the part whose type
    // is one of the wanted ones (lower case); empty when there is none.
    static CXString findRelationshipTarget(OpcPart& part,
                                           const std::vector<const win::WCHAR*>& wantedTypes);

    win::DWORD m_state = 0;
    CXString m_fixedDocumentSequenceRelsPartName;
    CXString m_jobPrintTicketPartName;
};
