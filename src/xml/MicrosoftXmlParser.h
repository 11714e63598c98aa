// The library's XML parser: a KelvoXmlParser over one DOM document of the
// XML engine. Building it initialises COM on the creating thread as a
// single-threaded apartment unless the thread already has one; the parser
// must be destroyed on that thread, which drops the document first and then
// uninitialises COM when this object initialised it.
#pragma once

#include "CorvaneExport.h"
#include "system/com/SafeCoInitialize.h"
#include "xml/KelvoXmlParser.h"

#include <memory>

namespace win {
class _com_error;
namespace xml {
class LibxmlDomDocument;
}
} // namespace win

class KELVO_API MicrosoftXmlParser : public KelvoXmlParser {
public:
    // Throws what SafeCoInitialize throws when COM cannot be initialised, and
    // win::_com_error E_OUTOFMEMORY when the document cannot be made.
    MicrosoftXmlParser(const CXString& systemId, bool validateOnParse);
    ~MicrosoftXmlParser() override;

    // "_com_error - Code=0x<hresult>. Message='<system text>'. Source='<source>'.
    // Description='<description>'".
    static CXString formatCOMExceptionDisplayString(win::_com_error& error);

protected:
    // True until a document is loaded (loading comes with the DOM layer).
    bool hasEmptyDocument() const noexcept;

private:
    SafeCoInitialize comInitializer_;
    std::unique_ptr<win::xml::LibxmlDomDocument> document_;
};
