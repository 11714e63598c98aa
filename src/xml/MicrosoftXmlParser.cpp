#include "xml/MicrosoftXmlParser.h"

#include "platform/com/Apartment.h"
#include "platform/com/ComError.h"
#include "platform/xml/LibxmlDomDocument.h"
#include "text/format/SafeFormatWorker.h"

#include <string>

MicrosoftXmlParser::MicrosoftXmlParser(const CXString& systemId, bool validateOnParse)
    : KelvoXmlParser(systemId, validateOnParse),
      comInitializer_(win::COINIT_APARTMENTTHREADED, false),
      document_(std::make_unique<win::xml::LibxmlDomDocument>()) {}

// Members go in reverse order: the document, then COM, then the system id.
MicrosoftXmlParser::~MicrosoftXmlParser() = default;

bool MicrosoftXmlParser::hasEmptyDocument() const noexcept {
    return document_->isEmpty();
}

CXString MicrosoftXmlParser::formatCOMExceptionDisplayString(win::_com_error& error) {
    const std::u16string message = error.ErrorMessage();
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(
        buffer, "_com_error - Code=0x%lx. Message='%S'. Source='%S'. Description='%S'",
        static_cast<win::DWORD>(error.Error()), message.c_str(), error.Source().c_str(),
        error.Description().c_str());
    return CXString(std::string(buffer.getText()).c_str());
}
