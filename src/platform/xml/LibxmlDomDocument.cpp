#include "platform/xml/LibxmlDomDocument.h"

#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "platform/machine/FaultInjection.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace win::xml {

struct LibxmlDomDocument::Engine {
    xmlDocPtr document = nullptr;
};

namespace {

// The engine's process-wide set-up runs once, before its first document.
void initializeEngineOnce() {
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

} // namespace

LibxmlDomDocument::LibxmlDomDocument() : engine_(std::make_unique<Engine>()) {
    initializeEngineOnce();
    if (machine::takeInjectedFailure(machine::FaultPoint::xmlNewDoc) == 0) {
        engine_->document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    }
    if (engine_->document == nullptr) {
        throw _com_error(E_OUTOFMEMORY);
    }
}

LibxmlDomDocument::~LibxmlDomDocument() {
    xmlFreeDoc(engine_->document);
}

bool LibxmlDomDocument::isEmpty() const noexcept {
    return xmlDocGetRootElement(engine_->document) == nullptr;
}

} // namespace win::xml
