// The library's XML parser: a KelvoXmlParser over one MSXML 6 DOM document
// (DOMDocument60 of the stand-in). Building it initialises COM on the creating
// thread as a single-threaded apartment unless the thread already has one;
// the parser and the DOM objects taken from it belong to that thread, and the
// parser must be destroyed there: it drops the document first and then
// uninitialises COM when this object initialised it.
#pragma once

#include "CorvaneExport.h"
#include "system/SafeCoInitialize.h"
#include "xml/KelvoXmlParser.h"
#include "xml/MicrosoftDomDocument.h"

#include <memory>

namespace win {
class _com_error;
} // namespace win

class KELVO_API MicrosoftXmlParser : public KelvoXmlParser {
public:
    // Throws what SafeCoInitialize throws when COM cannot be initialised, and
    // win::_com_error with the HRESULT when the document cannot be made
    // (E_NOINTERFACE leaves the parser without a document instead).
    MicrosoftXmlParser(const CXString& systemId, bool validateOnParse);
    ~MicrosoftXmlParser() override;

    // A load replaces the document's content. A load that MSXML rejects
    // raises CPKpifParseException ERROR_REPORTED_DURING_PARSE with "Failure
    // to parse the XML: " and MSXML's description; any other failure of it
    // XMLEXCEPTION_RAISED_DURING_PARSE.
    void parse(unsigned char* const data, unsigned long length) override;
    void parse(const CPString& text) override;
    void parse(const CXString& text) override;
    std::unique_ptr<XmlDomDocument> getDocument() override;

    // "_com_error - Code=0x<hresult>. Message='<system text>'. Source='<source>'.
    // Description='<description>'".
    static CXString formatCOMExceptionDisplayString(win::_com_error& error);

protected:
    // True while the document has no root element (or there is no document).
    bool hasEmptyDocument() const;

private:
    void parseBytes(const unsigned char* data, unsigned long length);
    void loadFromStream(const unsigned char* data, unsigned long length, bool& loaded);
    CXString describeParseError() const;

    SafeCoInitialize comInitializer_;
    MicrosoftDomDocument document_;
};
