// The library's XML parser: a KelvoXmlParser over one MSXML 6 DOM document
// (DOMDocument60 of the stand-in). Building it initialises COM on the creating
// thread as a single-threaded apartment unless the thread already has one;
// the parser and the DOM objects taken from it belong to that thread, and the
// parser must be destroyed there: it drops the document first and then
// uninitialises COM when this object initialised it.
//
// Failures inside its operations leave as CPKpifParseException:
//   - loads: ERROR_REPORTED_DURING_PARSE (2) when MSXML rejects the document,
//     with "Failure to parse the XML: " and MSXML's description (line,
//     column, offset, source text, reason); XMLEXCEPTION_RAISED_DURING_PARSE
//     (1) for anything else raised while loading;
//   - serialisers: XMLEXCEPTION_RAISED_DURING_XML_GENERATION (3), a sink's
//     own CPKpifParseException passing through unchanged.
// Raised unconverted: the constructor's failures, the UTF-8 conversion of
// parse(CXString), the file read of parseThisFile, everything of
// SaveXmlToFile, and the serialisers' failure to make their stream. The
// stream is released, and a kept current directory restored, on every path.
#pragma once

#include "CorvaneExport.h"
#include "system/com/SafeCoInitialize.h"
#include "xml/KelvoXmlParser.h"
#include "xml/MicrosoftDomDocument.h"

#include <memory>

namespace win {
class _com_error;
struct IStream;
} // namespace win

class KELVO_API MicrosoftXmlParser : public KelvoXmlParser {
public:
    // Throws what SafeCoInitialize throws when COM cannot be initialised, and
    // win::_com_error with the HRESULT when the document cannot be made
    // (E_NOINTERFACE leaves the parser without a document instead; every
    // later operation then fails on it).
    MicrosoftXmlParser(const CXString& systemId, bool validateOnParse);
    ~MicrosoftXmlParser() override;

    // A load replaces the document's content; a null pointer, a length of 0,
    // empty text or an empty file load nothing and keep the document. Bytes
    // meant as UTF-8 that are malformed are reported once to the exception
    // facility and loaded with '?' in place of each bad sequence. With the
    // validate flag, the system id's folder is the current directory for the
    // duration of the load (process-wide, unlocked).
    void parse(unsigned char* const data, unsigned long length) override;
    void parse(const CPString& text) override;
    void parse(const CXString& text) override;
    bool parseThisFile(const CXString& path) override;
    // The plain form (the document's save, see platform/xml/MsXml.h) for a
    // plain sink, the indented one (platform/xml/MxXmlWriter.h) for a sink
    // that asks for legibility. The sink gets the whole text in one chunk
    // without its final CR LF (or LF CR) pair, then the end call; an empty
    // serialisation gives it no call at all.
    void convertToXmlStream(XmlOutputCallback& sink, bool dropEmptyInternalSubset) override;
    std::unique_ptr<XmlDomDocument> getDocument() override;
    // Writes the save, without its final CR LF pair, to the file (created or
    // truncated). False when the memory stream cannot be made or the save is
    // empty. Raises _com_error (no document, a failing save), the
    // CPExceptionOutOfMemory of a failing lock and SimpleFile's write
    // exceptions.
    virtual bool SaveXmlToFile(const CXString& path);

    // The indented form, whatever the sink asks.
    void convertToFormattedXmlStream(XmlOutputCallback& sink, bool dropEmptyInternalSubset);

    // "_com_error - Code=0x<hresult>. Message='<system text>'. Source='<source>'.
    // Description='<description>'".
    static CXString formatCOMExceptionDisplayString(win::_com_error& error);

protected:
    // True while the document has no root element (or there is no document).
    bool hasEmptyDocument() const;

private:
    void parseBytes(const unsigned char* data, unsigned long length);
    void loadFromStream(const unsigned char* data, unsigned long length, CXString& keptDirectory,
                        win::IStream*& stream, bool& loaded);
    void enterSystemIdFolder(CXString& keptDirectory) const;
    CXString describeParseError() const;
    void ParseCleanup(CXString& keptDirectory, win::IStream*& stream, bool) const;
    void ConvertToXmlCleanup(win::IStream*& stream, bool) const;

    win::IStream* newOutputStream(const char* function) const;
    void saveInto(win::IStream* stream);
    void writeIndentedInto(win::IStream* stream);
    void handOver(win::IStream*& stream, XmlOutputCallback& sink, bool dropEmptyInternalSubset);
    [[noreturn]] void raiseDuringGeneration(win::IStream*& stream, const char* function);

    SafeCoInitialize comInitializer_;
    MicrosoftDomDocument document_;
};
