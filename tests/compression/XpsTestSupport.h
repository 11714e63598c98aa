// Test support for the XPS package: the relationships parts of XPS and
// OpenXPS documents, and the caller's loop that feeds a ZIP file's entries to
// a package until the job print ticket is complete.
#pragma once

#include "compression/XpsPackage.h"
#include "compression/ZipDataReader.h"
#include "values/ByteBuffer.h"

#include <string>
#include <string_view>

namespace corvane::testing {

inline constexpr std::string_view kXpsFixedRepresentation =
    "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
inline constexpr std::string_view kXpsPrintTicket =
    "http://schemas.microsoft.com/xps/2005/06/printticket";
inline constexpr std::string_view kOxpsFixedRepresentation =
    "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation";
inline constexpr std::string_view kOxpsPrintTicket =
    "http://schemas.openxps.org/oxps/v1.0/printticket";

inline std::string relationshipsPart(std::string_view type, std::string_view target) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">"
           "<Relationship Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
           "metadata/thumbnail\" Target=\"/Thumb.png\" Id=\"R0\" />"
           "<Relationship Type=\"" +
           std::string(type) + "\" Target=\"" + std::string(target) +
           "\" Id=\"R1\" /></Relationships>";
}

inline ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}

struct TicketSearch {
    ByteBuffer ticket;
    // The number of entries fed when the ticket was complete; -1 when never.
    int foundAfterEntries = -1;
    int entries = 0;
};

// Feeds every entry to an XpsPackage, asking for the ticket after each one.
inline TicketSearch searchTicket(const CXString& path) {
    TicketSearch search;
    ZipDataReader reader(path, nullptr);
    XpsPackage package(reader);
    CXString name;
    ByteBuffer contents;
    while (reader.MoveToNextFile(name, nullptr) == win::S_OK) {
        reader.GetContentsOfCurrentFile(&contents);
        package.ProcessPieceOrPart(name, contents);
        ++search.entries;
        if (search.foundAfterEntries < 0) {
            if (OpcPart* ticket = package.TryToGetCompleteJobPrintTicketPart()) {
                search.ticket = ticket->GetCompletePartData();
                search.foundAfterEntries = search.entries;
            }
        }
    }
    return search;
}

} // namespace corvane::testing
