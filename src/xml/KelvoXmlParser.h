// The abstract XML parser through which callers hold the library's parser:
// it keeps the document's system id (the path it came from) and whether the
// parser validates while parsing. Callers own a parser through a
// std::unique_ptr<KelvoXmlParser>.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

class KELVO_API KelvoXmlParser {
public:
    // Stores both arguments and does nothing else.
    KelvoXmlParser(const CXString& systemId, bool validateOnParse);
    virtual ~KelvoXmlParser();
    KelvoXmlParser(const KelvoXmlParser&) = delete;
    KelvoXmlParser& operator=(const KelvoXmlParser&) = delete;

protected:
    bool doValidationOnParse() const noexcept { return validateOnParse_; }
    CXString getSystemId() const { return systemId_; }

private:
    CXString systemId_;
    bool validateOnParse_;
};
