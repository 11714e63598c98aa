// The abstract XML parser through which callers hold the library's parser:
// it owns one document, keeps the document's system id (the path it came
// from) and whether the parser validates while parsing. Callers own a parser
// through a std::unique_ptr<KelvoXmlParser>. Parse failures are raised as
// CPKpifParseException.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <memory>

class CPString;
class XmlDomDocument;
class XmlOutputCallback;

class KELVO_API KelvoXmlParser {
public:
    // Stores both arguments and does nothing else.
    KelvoXmlParser(const CXString& systemId, bool validateOnParse);
    virtual ~KelvoXmlParser();
    KelvoXmlParser(const KelvoXmlParser&) = delete;
    KelvoXmlParser& operator=(const KelvoXmlParser&) = delete;

    // Loads the document from encoded bytes (the encoding from the BOM or
    // the declaration); a null pointer or a length of 0 loads nothing.
    virtual void parse(unsigned char* const data, unsigned long length) = 0;
    // Loads the document from UTF-8 text.
    virtual void parse(const CPString& text) = 0;
    // Loads the document from UTF-16 text; empty text loads nothing.
    virtual void parse(const CXString& text) = 0;
    // Loads the document from a file; false, with nothing loaded, when the
    // path names no file (a folder, or nothing).
    virtual bool parseThisFile(const CXString& path) = 0;
    // Serialises the document into the sink, plainly or indented as the sink
    // asks; dropEmptyInternalSubset writes the first DOCTYPE whose internal
    // subset is empty without its brackets.
    virtual void convertToXmlStream(XmlOutputCallback& sink, bool dropEmptyInternalSubset) = 0;
    // The parser's document, held once more by the new object.
    virtual std::unique_ptr<XmlDomDocument> getDocument() = 0;

protected:
    bool doValidationOnParse() const noexcept { return validateOnParse_; }
    CXString getSystemId() const { return systemId_; }

private:
    CXString systemId_;
    bool validateOnParse_;
};
