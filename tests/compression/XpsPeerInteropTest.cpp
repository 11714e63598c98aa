// A real peer: an XPS package assembled with Python's zipfile in the order a
// spooler writes it (pieces of pages and of the ticket interleaved, the
// relationships parts both before and after the parts they lead to, streamed
// with data descriptors) yields its job print ticket.
#include "XpsTestSupport.h"
#include "ZipTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

namespace ct = corvane::testing;

// Writes the package to argv[1]; argv[2] "1" streams it (data descriptors).
constexpr const char* kSpooler = R"(
import sys, zipfile
out, streamed = sys.argv[1], sys.argv[2] == '1'
ns = 'http://schemas.openxmlformats.org/package/2006/relationships'
def rels(kind, target):
    return ('<?xml version="1.0" encoding="utf-8"?><Relationships xmlns="%s">'
            '<Relationship Id="R1" Type="%s" Target="%s"/></Relationships>' % (ns, kind, target)).encode()
ticket = b'<psf:PrintTicket xmlns:psf="http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework" version="1">' + b'<psf:Feature name="psk:JobCopiesAllDocuments"/>' * 200 + b'</psf:PrintTicket>'
page = b'<FixedPage Width="816" Height="1056">' + b'<Path Data="M 0,0 L 10,10"/>' * 3000 + b'</FixedPage>'
t = len(ticket) // 3
p = len(page) // 2
entries = [
    ('FixedDocumentSequence.fdseq', b'<FixedDocumentSequence><DocumentReference Source="/Documents/1/FixedDocument.fdoc"/></FixedDocumentSequence>'),
    ('Documents/1/Pages/1.fpage/[0].piece', page[:p]),
    ('Metadata/Job_PT.xml/[0].piece', ticket[:t]),
    ('_rels/FixedDocumentSequence.fdseq.rels', rels('http://schemas.microsoft.com/xps/2005/06/PrintTicket', '/Metadata/Job_PT.xml')),
    ('Documents/1/Pages/1.fpage/[1].last.piece', page[p:]),
    ('Metadata/Job_PT.xml/[1].piece', ticket[t:2 * t]),
    ('_rels/.rels', rels('http://schemas.microsoft.com/xps/2005/06/fixedrepresentation', '/FixedDocumentSequence.fdseq')),
    ('Documents/1/FixedDocument.fdoc', b'<FixedDocument><PageContent Source="Pages/1.fpage"/></FixedDocument>'),
    ('Metadata/Job_PT.xml/[2].last.piece', ticket[2 * t:]),
    ('[Content_Types].xml', b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
]
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, 'wb') as f, open(out + '.ticket', 'wb') as expected:
    expected.write(ticket)
    with zipfile.ZipFile(Stream(f) if streamed else f, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(name, 'w') as w:
                w.write(data)
)";

// The base fixture supplies machineFolder(), where the script, the package and the expected ticket
// are written.
class XpsPeerInterop : public corvane::testing::FreshMachineTest {};

// The package is built by an independent ZIP writer, so a mistake shared by the reader and the
// ZipTestSupport builder would still show here. The script spells the relationship type
// PrintTicket, while kXpsPrintTicket is in lower case, so this run also covers that spelling.
TEST_F(XpsPeerInterop, APackageWrittenInSpoolerOrderByPythonYieldsItsTicket) {
    // The shell answers non-zero when python3 cannot be started, and the test is then skipped
    // rather than failed.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not on this machine";
    }
    const auto script = machineFolder() / "spooler.py";
    ct::writeFile(script, ct::bytesOf(kSpooler));
    // With "0" zipfile can seek back and fill in the sizes in each header. With "1" the Stream
    // wrapper has no tell or seek, so zipfile puts the sizes in data descriptors behind the data.
    for (const char* streamed : {"0", "1"}) {
        const auto out = machineFolder() / "job.xps";
        const std::string command =
            "python3 '" + script.string() + "' '" + out.string() + "' " + streamed;
        // An assertion, because without a fresh package the checks below would look at nothing, or
        // at the files of the previous round.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const ct::TicketSearch found = ct::searchTicket(ct::readerPath(out));
        // The script writes the unsplit ticket beside the package, so the three pieces must have
        // been joined in order and without loss.
        EXPECT_EQ(found.ticket, ct::readFile(out.string() + ".ticket")) << streamed;
        // The ticket's pieces are entries 3, 6 and 9, and both relationships parts (4 and 7) have
        // come by then. A smaller number would mean that an incomplete ticket was handed out.
        EXPECT_EQ(found.foundAfterEntries, 9) << "right after the ticket's last piece";
        // The search goes on after the ticket is found, so the tenth entry, [Content_Types].xml,
        // is counted too.
        EXPECT_EQ(found.entries, 10);
    }
}

} // namespace
