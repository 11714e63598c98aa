#include "platform/xml/LibxmlDomLoader.h"

#include "platform/kernel/UnicodeText.h"
#include "platform/xml/LibxmlDomSerializer.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace win::xml {
namespace {

constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// How much of the source line around an error goes into srcText.
constexpr std::ptrdiff_t kSourceTextReach = 512;

struct ParseState {
    const LoadSettings* settings = nullptr;
    xmlParserCtxtPtr context = nullptr;
    bool refused = false;
    bool recorded = false;
    bool bracketedSubset = false;
    ParseErrorRecord error;
};

ParseState& stateOf(void* context) noexcept {
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::u16string wideOf(std::string_view utf8) {
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) {
        utf8.remove_suffix(1);
    }
    return UnicodeText::toUtf16(utf8);
}

LONG kindOf(int domain, int code) noexcept {
    if (code == XML_ERR_ENTITY_LOOP || code == XML_ERR_INTERNAL_ERROR) {
        return XML_E_LIMIT;
    }
    if (domain == XML_FROM_NAMESPACE) {
        return XML_E_NAMESPACE;
    }
    if (domain == XML_FROM_VALID || domain == XML_FROM_DTD) {
        return XML_E_INVALID;
    }
    return XML_E_MALFORMED;
}

// The source line around the parser's position and the byte offset of it.
void notePosition(ParseState& state) {
    xmlParserCtxtPtr context = state.context;
    state.error.filePosition = static_cast<LONG>(xmlByteConsumed(context));
    xmlParserInputPtr input = context->input;
    if (input == nullptr || input->base == nullptr || input->cur == nullptr) {
        return;
    }
    const auto* base = reinterpret_cast<const char*>(input->base);
    const auto* end = reinterpret_cast<const char*>(input->end);
    const auto* at = reinterpret_cast<const char*>(input->cur);
    const char* start = at;
    while (start > base && at - start < kSourceTextReach && start[-1] != '\n' &&
           start[-1] != '\r') {
        --start;
    }
    const char* stop = at;
    while (stop < end && stop - at < kSourceTextReach && *stop != '\n' && *stop != '\r') {
        ++stop;
    }
    state.error.sourceText = UnicodeText::toUtf16(std::string_view(start, stop - start));
}

void record(ParseState& state, LONG kind, std::string_view reason, int line, int column) {
    if (state.recorded) {
        return;
    }
    state.recorded = true;
    state.error.errorCode = kind;
    state.error.reason = wideOf(reason);
    state.error.line = line;
    state.error.linePosition = column;
    notePosition(state);
}

// Our own refusals stop the parse where they happen; the reason is the
// three parts with the name between quotes. Nothing may be thrown through
// libxml2's frames: without memory for the texts only the kind stays.
void refuse(ParseState& state, LONG kind, const char* before, const xmlChar* name,
            const char* after) noexcept {
    xmlParserInputPtr input = state.context->input;
    try {
        std::string reason = before;
        if (name != nullptr) {
            reason += " '";
            reason += reinterpret_cast<const char*>(name);
            reason += "'";
        }
        reason += after;
        record(state, kind, reason, input != nullptr ? input->line : 0,
               input != nullptr ? input->col : 0);
    } catch (...) {
        state.recorded = true;
        state.error.errorCode = kind;
    }
    state.refused = true;
    xmlStopParser(state.context);
}

void onStructuredError(void* context, xmlErrorPtr error) noexcept {
    if (error == nullptr || error->level < XML_ERR_ERROR) {
        return;
    }
    ParseState& state = stateOf(context);
    try {
        record(state, kindOf(error->domain, error->code),
               error->message != nullptr ? error->message : "", error->line, error->int2);
    } catch (...) {
        state.recorded = true;
        state.error.errorCode = kindOf(error->domain, error->code);
    }
}

// libxml2's own look-up fetches an outside entity when entities are
// replaced; this one never does.
xmlEntityPtr getEntity(void* context, const xmlChar* name) noexcept {
    xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
    if (parser->inSubset == 0) {
        if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) {
            return predefined;
        }
    }
    xmlEntityPtr entity = xmlGetDocEntity(parser->myDoc, name);
    if (entity != nullptr && entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
        refuse(stateOf(context), XML_E_OUTSIDE_ENTITY, "The entity", name,
               " names an outside resource, which is not read.");
        return nullptr;
    }
    // Where declarations could come from outside, libxml2 only warns about
    // an undeclared entity and drops the reference; as nothing outside is
    // read, the document cannot be had whole, and the load fails.
    if (entity == nullptr && parser->inSubset == 0 &&
        (parser->hasExternalSubset != 0 || parser->hasPErefs != 0)) {
        refuse(stateOf(context), XML_E_OUTSIDE_ENTITY, "The entity", name,
               " is not declared in the document, and outside declarations are not read.");
    }
    return entity;
}

xmlEntityPtr getParameterEntity(void* context, const xmlChar* name) noexcept {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
    if (entity != nullptr && entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
        refuse(stateOf(context), XML_E_OUTSIDE_ENTITY, "The parameter entity", name,
               " names an outside resource, which is not read.");
        return nullptr;
    }
    return entity;
}

void internalSubset(void* context, const xmlChar* name, const xmlChar* externalId,
                    const xmlChar* systemId) noexcept {
    ParseState& state = stateOf(context);
    if (state.settings->prohibitDtd) {
        refuse(state, XML_E_DTD_PROHIBITED, "DTD is prohibited.", nullptr, "");
        return;
    }
    xmlSAX2InternalSubset(context, name, externalId, systemId);
    // libxml2 calls this with the input at the internal subset's '[' when
    // there is one; an empty one leaves no other trace in the tree.
    xmlParserInputPtr input = state.context->input;
    state.bracketedSubset =
        input != nullptr && input->cur != nullptr && input->cur < input->end && *input->cur == '[';
}

// The outside subset is never read, whatever the settings say.
void externalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) noexcept {}

__attribute__((format(printf, 2, 3))) void onValidityError(void* context, const char* format,
                                                           ...) noexcept {
    auto& state = *static_cast<ParseState*>(context);
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    const xmlError* last = xmlGetLastError();
    try {
        record(state, XML_E_INVALID, message, last != nullptr ? last->line : 0, 0);
    } catch (...) {
        state.recorded = true;
        state.error.errorCode = XML_E_INVALID;
    }
}

bool isValidAgainstInternalSubset(xmlDocPtr document, ParseState& state) noexcept {
    if (document->intSubset == nullptr) {
        return true;
    }
    xmlValidCtxtPtr validation = xmlNewValidCtxt();
    if (validation == nullptr) {
        state.recorded = true;
        state.error.errorCode = XML_E_LIMIT;
        return false;
    }
    validation->userData = &state;
    validation->error = onValidityError;
    validation->warning = nullptr;
    const bool valid = xmlValidateDtd(validation, document, document->intSubset) == 1;
    xmlFreeValidCtxt(validation);
    return valid;
}

bool isXmlWhitespace(const xmlChar* text) noexcept {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') {
            return false;
        }
    }
    return true;
}

void installHandlers(xmlParserCtxtPtr context, ParseState& state) {
    xmlCtxtUseOptions(context, kParseOptions);
    context->_private = &state;
    xmlSAXHandlerPtr sax = context->sax;
    sax->serror = onStructuredError;
    sax->getEntity = getEntity;
    sax->getParameterEntity = getParameterEntity;
    sax->internalSubset = internalSubset;
    sax->externalSubset = externalSubset;
}

} // namespace

void LibxmlDomLoader::dropWhitespaceText(xmlDocPtr document) noexcept {
    xmlNodePtr node = xmlDocGetRootElement(document);
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        xmlNodePtr next = node;
        while (next != nullptr && next->next == nullptr) {
            next = next->parent;
            if (next != nullptr && next->type == XML_DOCUMENT_NODE) {
                next = nullptr;
            }
        }
        next = next == nullptr ? nullptr : next->next;
        if (node->type == XML_TEXT_NODE && isXmlWhitespace(node->content) &&
            xmlNodeGetSpacePreserve(node->parent) != 1) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

HRESULT LibxmlDomLoader::parse(std::string_view bytes, const LoadSettings& settings,
                               const std::u16string& url, xmlDocPtr& document,
                               ParseErrorRecord& error) noexcept {
    document = nullptr;
    error = ParseErrorRecord{};
    try {
        error.url = url;
        if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            error.errorCode = bytes.empty() ? XML_E_MALFORMED : XML_E_LIMIT;
            error.reason = bytes.empty() ? u"Document is empty" : u"The document is too large.";
            return S_OK;
        }
        xmlParserCtxtPtr context =
            xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
        if (context == nullptr) {
            return E_OUTOFMEMORY;
        }
        ParseState state;
        state.settings = &settings;
        state.context = context;
        state.error.url = url;
        installHandlers(context, state);
        xmlParseDocument(context);
        xmlDocPtr parsed = context->myDoc;
        context->myDoc = nullptr;
        bool failed =
            parsed == nullptr || !context->wellFormed || !context->nsWellFormed || state.refused;
        if (!failed && settings.validateOnParse) {
            failed = !isValidAgainstInternalSubset(parsed, state);
        }
        xmlFreeParserCtxt(context);
        if (failed) {
            xmlFreeDoc(parsed);
            if (!state.recorded) {
                state.error.errorCode = XML_E_MALFORMED;
                state.error.reason = u"The document could not be parsed.";
            }
            error = std::move(state.error);
            return S_OK;
        }
        dropWhitespaceText(parsed);
        if (state.bracketedSubset) {
            LibxmlDomSerializer::markBracketedSubset(parsed);
        }
        document = parsed;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace win::xml
