/*
 * Turns a libxml2 tree into SAX callbacks. An object handed to parse supplies its own tree, while
 * text is first loaded into a temporary one, and both then go through walk, which calls enter
 * before a node's children and leave after them; a DOCTYPE is handled whole by reportDtd. The
 * reader is also the attribute list it hands out: startElement fills attributes_, and the handler
 * reads it back through getLength, getQName and getValue during that callback. Handlers have to be
 * set before parse to see its events, and a failed result from a content, lexical, declaration or
 * DTD handler ends the walk at once, with no closing events.
 */
#include "platform/xml/SaxXmlReader.h"

#include "platform/kernel/UnicodeText.h"
#include "platform/xml/LibxmlDomLoader.h"
#include "platform/xml/LibxmlNodeIdentity.h"
#include "platform/xml/LibxmlText.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/valid.h>

#include <new>
#include <string_view>

namespace win::xml {
namespace {

// libxml2's UTF-8 text as the UTF-16 the handlers take; null is empty.
class Wide {
public:
    // Null has to be caught before the conversion. Handlers then get a valid pointer with length
    // 0, so a missing public id and an empty one look the same to them.
    explicit Wide(const xmlChar* text)
        : text_(text == nullptr ? std::u16string()
                                : UnicodeText::toUtf16(reinterpret_cast<const char*>(text))) {}
    explicit Wide(std::string_view text) : text_(UnicodeText::toUtf16(text)) {}
    // The pointer is good only while this object lives, so callers keep each Wide in a named local
    // until the handler has returned.
    const WCHAR* data() const noexcept { return text_.c_str(); }
    int size() const noexcept { return static_cast<int>(text_.size()); }

private:
    std::u16string text_;
};

// libxml2 keeps prefix and local name apart, so they are joined again here: "p" and "item" give
// "p:item", and a null prefix gives "item". The name itself must not be null.
std::string qualifiedName(const xmlChar* prefix, const xmlChar* name) {
    std::string qualified;
    if (prefix != nullptr) {
        qualified = reinterpret_cast<const char*>(prefix);
        qualified += ':';
    }
    qualified += reinterpret_cast<const char*>(name);
    return qualified;
}

const char* attributeTypeText(xmlAttributeType type) noexcept {
    switch (type) {
    case XML_ATTRIBUTE_ID:
        return "ID";
    case XML_ATTRIBUTE_IDREF:
        return "IDREF";
    case XML_ATTRIBUTE_IDREFS:
        return "IDREFS";
    case XML_ATTRIBUTE_ENTITY:
        return "ENTITY";
    case XML_ATTRIBUTE_ENTITIES:
        return "ENTITIES";
    case XML_ATTRIBUTE_NMTOKEN:
        return "NMTOKEN";
    case XML_ATTRIBUTE_NMTOKENS:
        return "NMTOKENS";
    case XML_ATTRIBUTE_NOTATION:
        // The trailing space separates the keyword from the list that attributeType appends.
        return "NOTATION ";
    case XML_ATTRIBUTE_ENUMERATION:
        // An enumeration has no keyword in a DTD; its type is just the bracketed list.
        return "";
    default:
        return "CDATA";
    }
}

// Rebuilds the type as a DTD spells it. Values a and b give "(a|b)" for an enumeration and
// "NOTATION (a|b)" for a notation type; other types are the keyword alone.
std::string attributeType(xmlAttributePtr attribute) {
    std::string type = attributeTypeText(attribute->atype);
    if (attribute->atype == XML_ATTRIBUTE_ENUMERATION ||
        attribute->atype == XML_ATTRIBUTE_NOTATION) {
        type += '(';
        for (xmlEnumerationPtr value = attribute->tree; value != nullptr; value = value->next) {
            type += reinterpret_cast<const char*>(value->name);
            // The bar goes only between values, so the last one is followed directly by the
            // closing bracket.
            if (value->next != nullptr) {
                type += '|';
            }
        }
        type += ')';
    }
    return type;
}

const char* defaultKindText(xmlAttributeDefault kind) noexcept {
    switch (kind) {
    case XML_ATTRIBUTE_REQUIRED:
        return "#REQUIRED";
    case XML_ATTRIBUTE_IMPLIED:
        return "#IMPLIED";
    case XML_ATTRIBUTE_FIXED:
        return "#FIXED";
    // A plain default value has no keyword in the DTD; the value travels in its own argument of
    // attributeDecl.
    default:
        return "";
    }
}

// The content model as libxml2 writes it in the declaration.
std::string contentModel(xmlElementPtr element) {
    // libxml2 offers the model as a tree, so the whole declaration is printed and the model cut
    // out of the text instead of walking that tree here.
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    xmlDumpElementDecl(buffer, element);
    std::string_view declaration(reinterpret_cast<const char*>(buffer->content), buffer->use);
    // The search starts after "<!ELEMENT ", at position 10, so it finds the space behind the name.
    // In "<!ELEMENT note (to,from)>" that is position 14, and the model starts at 15.
    const std::size_t start = declaration.find(' ', std::string_view("<!ELEMENT ").size());
    std::string model;
    if (start != std::string_view::npos) {
        declaration.remove_prefix(start + 1);
        // Strips the closing ">" and the line break libxml2 prints after it, leaving "(to,from)"
        // in the example.
        while (!declaration.empty() && (declaration.back() == '\n' || declaration.back() == '>')) {
            declaration.remove_suffix(1);
        }
        // The view points into the buffer, so the model must be copied before the buffer is freed.
        model = declaration;
    }
    xmlBufferFree(buffer);
    return model;
}

// Gathers the text below a node, with entity references replaced by their content. An attribute's
// value may be split over several child nodes, so reading a single child would not be enough.
// libxml2 returns a copy that has to be released with xmlFree.
std::string nodeText(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Carries the handler into the hash scan and the first failure back out, since the scan callback
// itself returns nothing.
struct NotationWalk {
    ISAXDTDHandler* handler;
    HRESULT result;
};

void reportNotation(void* payload, void* data, const xmlChar*) {
    auto& walk = *static_cast<NotationWalk*>(data);
    // xmlHashScan cannot be stopped from its callback, so after a failure the remaining notations
    // are passed over and the first error is kept.
    if (FAILED(walk.result)) {
        return;
    }
    const auto* notation = static_cast<xmlNotationPtr>(payload);
    // The caller is C code, which an exception must not cross; it is turned into a result here.
    try {
        const Wide name(notation->name);
        const Wide publicId(notation->PublicID);
        const Wide systemId(notation->SystemID);
        walk.result = walk.handler->notationDecl(name.data(), name.size(), publicId.data(),
                                                 publicId.size(), systemId.data(), systemId.size());
    } catch (...) {
        walk.result = E_OUTOFMEMORY;
    }
}

// Shared by both handler properties. An empty variant or a null object clears the handler; another
// variant type, or an object without the wanted interface, gives E_INVALIDARG.
template <class Interface>
HRESULT takeHandler(const VARIANT& value, ComPtr<Interface>& handler) noexcept {
    if (value.vt == VT_EMPTY ||
        ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal == nullptr)) {
        handler.reset();
        return S_OK;
    }
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) {
        return E_INVALIDARG;
    }
    // The interface is fetched into a local first, so a refused object leaves the earlier handler
    // in place.
    ComPtr<Interface> wanted;
    if (FAILED(value.punkVal->QueryInterface(Interface::kIid, wanted.putVoid()))) {
        return E_INVALIDARG;
    }
    handler = std::move(wanted);
    return S_OK;
}

} // namespace

IUnknown* SaxXmlReader::create() {
    // The cast picks the same base that QueryInterface returns for IID_IUnknown.
    return static_cast<ISAXXMLReader*>(new SaxXmlReader());
}

HRESULT SaxXmlReader::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // IUnknown is answered with the ISAXXMLReader base, never the attributes base, because COM
    // compares IUnknown pointers to decide whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_ISAXXMLReader) {
        *object = static_cast<ISAXXMLReader*>(this);
    } else if (iid == ISAXAttributes::kIid) {
        *object = static_cast<ISAXAttributes*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG SaxXmlReader::AddRef() noexcept {
    return references_.fetch_add(1) + 1;
}

ULONG SaxXmlReader::Release() noexcept {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT SaxXmlReader::putContentHandler(ISAXContentHandler* handler) noexcept {
    content_ = ComPtr<ISAXContentHandler>(handler);
    return S_OK;
}

HRESULT SaxXmlReader::putDTDHandler(ISAXDTDHandler* handler) noexcept {
    dtd_ = ComPtr<ISAXDTDHandler>(handler);
    return S_OK;
}

HRESULT SaxXmlReader::putErrorHandler(ISAXErrorHandler* handler) noexcept {
    errors_ = ComPtr<ISAXErrorHandler>(handler);
    return S_OK;
}

HRESULT SaxXmlReader::putProperty(const WCHAR* name, VARIANT value) noexcept {
    // A string view cannot be built from a null pointer, so a null name is looked up as an empty
    // one.
    const std::u16string_view property = name != nullptr ? name : u"";
    if (property == kSaxLexicalHandlerProperty) {
        return takeHandler(value, lexical_);
    }
    if (property == kSaxDeclarationHandlerProperty) {
        return takeHandler(value, declarations_);
    }
    return E_INVALIDARG;
}

// Accepts an object that exposes a libxml2 node, or a BSTR. The node need not be a document: given
// an element, only that subtree is reported, without startDocument and endDocument. A null object
// falls through to E_INVALIDARG.
HRESULT SaxXmlReader::parse(VARIANT input) noexcept {
    try {
        if ((input.vt == VT_DISPATCH || input.vt == VT_UNKNOWN) && input.punkVal != nullptr) {
            // This reference is held until the walk returns, since the walk works on the raw node
            // behind it.
            ComPtr<ILibxmlNode> node;
            if (FAILED(input.punkVal->QueryInterface(ILibxmlNode::kIid, node.putVoid()))) {
                return E_INVALIDARG;
            }
            return walk(node->libxmlNode());
        }
        if (input.vt == VT_BSTR) {
            return parseText(input.bstrVal);
        }
        // Building the UTF-16 strings can throw, and the method is noexcept, so an exception that
        // got out would end the process.
        return E_INVALIDARG;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SaxXmlReader::parseText(BSTR text) {
    // A null BSTR counts as an empty string by COM convention.
    const std::string bytes = utf8FromWide(text != nullptr ? text : u"");
    LoadSettings settings;
    settings.validateOnParse = false;
    // A DOCTYPE must be let through here, or the DTD events could not be reported for text input.
    settings.prohibitDtd = false;
    xmlDocPtr document = nullptr;
    ParseErrorRecord error;
    // Two kinds of failure come back: a failed result is returned as it is, without telling the
    // error handler, while success with no document means the text did not parse and the details
    // are in error.
    if (const HRESULT result = LibxmlDomLoader::parse(bytes, settings, u"", document, error);
        FAILED(result)) {
        return result;
    }
    if (document == nullptr) {
        const HRESULT code = error.errorCode;
        if (errors_) {
            // There is no locator to pass, so the handler gets null. Its own result is ignored;
            // the caller receives the parse error code either way.
            errors_->fatalError(nullptr, error.reason.c_str(), code);
        }
        return code;
    }
    const HRESULT result = walk(reinterpret_cast<xmlNodePtr>(document));
    // The temporary tree belongs to this method and is freed whether the walk succeeded or a
    // handler stopped it.
    xmlFreeDoc(document);
    return result;
}

// Iterative, so that a deep tree built through the DOM cannot exhaust the stack.
HRESULT SaxXmlReader::walk(xmlNodePtr top) {
    xmlNodePtr node = top;
    while (node != nullptr) {
        // Set by enter when the node is a document or an element, the two kinds whose children are
        // walked and which get a closing event.
        bool descend = false;
        if (const HRESULT result = enter(node, descend); FAILED(result)) {
            return result;
        }
        if (descend && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Closes the finished node, then climbs until a sibling is found. For <a><b/>t</a>: b has
        // no children and is closed at once, its sibling t is entered and needs no closing, then
        // the climb reaches a, closes it and stops there as the top.
        for (;;) {
            if (descend || node->type == XML_ELEMENT_NODE) {
                if (const HRESULT result = leave(node); FAILED(result)) {
                    return result;
                }
            }
            // Tested before the sibling, so a walk that began inside a document never strays to
            // what follows its starting node.
            if (node == top) {
                return S_OK;
            }
            if (node->next != nullptr) {
                node = node->next;
                break;
            }
            node = node->parent;
            // The parent was entered earlier and its children are now done, so it has to be closed
            // on the next turn.
            descend = true;
        }
    }
    return S_OK;
}

HRESULT SaxXmlReader::enter(xmlNodePtr node, bool& descend) {
    descend = false;
    switch (node->type) {
    case XML_DOCUMENT_NODE:
        descend = true;
        return content_ ? content_->startDocument() : S_OK;
    case XML_DTD_NODE:
        // The declarations are reported from there, so descend stays false and walk does not visit
        // them a second time.
        return reportDtd(reinterpret_cast<xmlDtdPtr>(node));
    case XML_ELEMENT_NODE:
        descend = true;
        return startElement(node);
    case XML_TEXT_NODE: {
        if (!content_) {
            return S_OK;
        }
        const Wide text(node->content);
        return content_->characters(text.data(), text.size());
    }
    case XML_CDATA_SECTION_NODE: {
        const Wide text(node->content);
        // Without a lexical handler the text still arrives as plain characters; only the marks
        // around it are lost.
        HRESULT result = lexical_ ? lexical_->startCDATA() : S_OK;
        if (SUCCEEDED(result) && content_) {
            result = content_->characters(text.data(), text.size());
        }
        if (SUCCEEDED(result) && lexical_) {
            result = lexical_->endCDATA();
        }
        return result;
    }
    case XML_COMMENT_NODE: {
        if (!lexical_) {
            return S_OK;
        }
        const Wide text(node->content);
        return lexical_->comment(text.data(), text.size());
    }
    case XML_PI_NODE: {
        if (!content_) {
            return S_OK;
        }
        const Wide target(node->name);
        const Wide data(node->content);
        return content_->processingInstruction(target.data(), target.size(), data.data(),
                                               data.size());
    }
    // Reported by name only. The child of a reference node is the entity's declaration in the DTD,
    // so descending would lead the walk out of the content.
    case XML_ENTITY_REF_NODE: {
        if (!content_) {
            return S_OK;
        }
        const Wide name(node->name);
        return content_->skippedEntity(name.data(), name.size());
    }
    default:
        return S_OK;
    }
}

HRESULT SaxXmlReader::leave(xmlNodePtr node) {
    if (node->type == XML_DOCUMENT_NODE) {
        return content_ ? content_->endDocument() : S_OK;
    }
    if (node->type == XML_ELEMENT_NODE) {
        return endElement(node);
    }
    return S_OK;
}

HRESULT SaxXmlReader::reportDtd(xmlDtdPtr dtd) {
    if (lexical_) {
        const Wide name(dtd->name);
        const Wide publicId(dtd->ExternalID);
        const Wide systemId(dtd->SystemID);
        if (const HRESULT result =
                lexical_->startDTD(name.data(), name.size(), publicId.data(), publicId.size(),
                                   systemId.data(), systemId.size());
            FAILED(result)) {
            return result;
        }
    }
    // libxml2 keeps notations in a hash table and not among the DTD's children, so they need this
    // separate pass. They come in table order, which need not be the order they were declared in.
    if (dtd_ && dtd->notations != nullptr) {
        NotationWalk notations{dtd_.get(), S_OK};
        xmlHashScan(static_cast<xmlHashTablePtr>(dtd->notations), reportNotation, &notations);
        if (FAILED(notations.result)) {
            return notations.result;
        }
    }
    // Runs even without a lexical handler, because the declaration and DTD handlers are
    // independent of it.
    for (xmlNodePtr declaration = dtd->children; declaration != nullptr;
         declaration = declaration->next) {
        if (const HRESULT result = reportDeclaration(declaration); FAILED(result)) {
            return result;
        }
    }
    return lexical_ ? lexical_->endDTD() : S_OK;
}

HRESULT SaxXmlReader::reportDeclaration(xmlNodePtr declaration) {
    switch (declaration->type) {
    case XML_ELEMENT_DECL: {
        if (!declarations_) {
            return S_OK;
        }
        const auto element = reinterpret_cast<xmlElementPtr>(declaration);
        const Wide name(qualifiedName(element->prefix, element->name));
        const Wide model(contentModel(element));
        return declarations_->elementDecl(name.data(), name.size(), model.data(), model.size());
    }
    case XML_ATTRIBUTE_DECL: {
        if (!declarations_) {
            return S_OK;
        }
        const auto attribute = reinterpret_cast<xmlAttributePtr>(declaration);
        const Wide element(attribute->elem);
        const Wide name(qualifiedName(attribute->prefix, attribute->name));
        const Wide type(attributeType(attribute));
        const Wide kind(std::string_view(defaultKindText(attribute->def)));
        const Wide value(attribute->defaultValue);
        return declarations_->attributeDecl(element.data(), element.size(), name.data(),
                                            name.size(), type.data(), type.size(), kind.data(),
                                            kind.size(), value.data(), value.size());
    }
    case XML_ENTITY_DECL: {
        const auto entity = reinterpret_cast<xmlEntityPtr>(declaration);
        const bool parameter = entity->etype == XML_INTERNAL_PARAMETER_ENTITY ||
                               entity->etype == XML_EXTERNAL_PARAMETER_ENTITY;
        // SAX marks a parameter entity by a leading percent sign: the count is 1 or 0, so "common"
        // becomes "%common" as a parameter entity and stays "common" as a general one.
        std::string entityName(parameter ? 1 : 0, '%');
        entityName += reinterpret_cast<const char*>(entity->name);
        const Wide name(entityName);
        const Wide publicId(entity->ExternalID);
        const Wide systemId(entity->SystemID);
        if (entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
            if (!dtd_) {
                return S_OK;
            }
            // For an unparsed entity libxml2 stores the notation's name in the content field, not
            // any replacement text.
            const Wide notation(entity->content);
            return dtd_->unparsedEntityDecl(name.data(), name.size(), publicId.data(),
                                            publicId.size(), systemId.data(), systemId.size(),
                                            notation.data(), notation.size());
        }
        if (!declarations_) {
            return S_OK;
        }
        if (entity->etype == XML_INTERNAL_GENERAL_ENTITY ||
            entity->etype == XML_INTERNAL_PARAMETER_ENTITY) {
            // The literal as written, with its references, where libxml2 kept it.
            const Wide value(entity->orig != nullptr ? entity->orig : entity->content);
            return declarations_->internalEntityDecl(name.data(), name.size(), value.data(),
                                                     value.size());
        }
        // What remains are external parsed entities, general or parameter, which have ids but no
        // literal value.
        return declarations_->externalEntityDecl(name.data(), name.size(), publicId.data(),
                                                 publicId.size(), systemId.data(), systemId.size());
    }
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        bool descend = false;
        // Reuses the content handling; neither kind has children, so the flag is dropped.
        return enter(declaration, descend);
    }
    default:
        return S_OK;
    }
}

HRESULT SaxXmlReader::startElement(xmlNodePtr element) {
    attributes_.clear();
    // libxml2 holds namespace declarations apart from the attributes, so they are added to the
    // list by hand: a null prefix gives "xmlns", prefix p gives "xmlns:p". The mappings are
    // announced in the same pass, before the element that uses them.
    for (xmlNsPtr space = element->nsDef; space != nullptr; space = space->next) {
        std::string name = "xmlns";
        if (space->prefix != nullptr) {
            name += ':';
            name += reinterpret_cast<const char*>(space->prefix);
        }
        attributes_.push_back({UnicodeText::toUtf16(name),
                               UnicodeText::toUtf16(reinterpret_cast<const char*>(space->href))});
        if (content_) {
            const Wide prefix(space->prefix);
            const Wide uri(space->href);
            if (const HRESULT result = content_->startPrefixMapping(prefix.data(), prefix.size(),
                                                                    uri.data(), uri.size());
                FAILED(result)) {
                return result;
            }
        }
    }
    // Attributes follow the namespace declarations, so for <e p:a="1" xmlns:p="u"/> index 0 is
    // xmlns:p and index 1 is p:a.
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        const xmlChar* prefix = attribute->ns != nullptr ? attribute->ns->prefix : nullptr;
        attributes_.push_back(
            {UnicodeText::toUtf16(qualifiedName(prefix, attribute->name)),
             UnicodeText::toUtf16(nodeText(reinterpret_cast<xmlNodePtr>(attribute)))});
    }
    if (!content_) {
        return S_OK;
    }
    const Wide uri(element->ns != nullptr ? element->ns->href : nullptr);
    const Wide local(element->name);
    const Wide name(
        qualifiedName(element->ns != nullptr ? element->ns->prefix : nullptr, element->name));
    const HRESULT result =
        content_->startElement(uri.data(), uri.size(), local.data(), local.size(), name.data(),
                               name.size(), static_cast<ISAXAttributes*>(this));
    // Pointers the handler got from getQName or getValue end here; it has to copy what it wants to
    // keep.
    attributes_.clear();
    return result;
}

HRESULT SaxXmlReader::endElement(xmlNodePtr element) {
    if (!content_) {
        return S_OK;
    }
    const Wide uri(element->ns != nullptr ? element->ns->href : nullptr);
    const Wide local(element->name);
    const Wide name(
        qualifiedName(element->ns != nullptr ? element->ns->prefix : nullptr, element->name));
    // The prefixes stay in scope through endElement and are released after it, in the order they
    // were declared. A failure from endElement skips the releases.
    HRESULT result = content_->endElement(uri.data(), uri.size(), local.data(), local.size(),
                                          name.data(), name.size());
    for (xmlNsPtr space = element->nsDef; space != nullptr && SUCCEEDED(result);
         space = space->next) {
        const Wide prefix(space->prefix);
        result = content_->endPrefixMapping(prefix.data(), prefix.size());
    }
    return result;
}

HRESULT SaxXmlReader::getLength(int* length) noexcept {
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = static_cast<int>(attributes_.size());
    return S_OK;
}

HRESULT SaxXmlReader::getQName(int index, const WCHAR** name, int* nameLength) noexcept {
    if (name == nullptr || nameLength == nullptr) {
        return E_POINTER;
    }
    // The sign is checked before the cast, since a negative index would turn into a huge unsigned
    // value.
    if (index < 0 || static_cast<std::size_t>(index) >= attributes_.size()) {
        return E_INVALIDARG;
    }
    *name = attributes_[index].name.c_str();
    *nameLength = static_cast<int>(attributes_[index].name.size());
    return S_OK;
}

// As with getQName, the text stays owned by attributes_ and the length leaves out the terminating
// null. An attribute with no text gives length 0, not an error.
HRESULT SaxXmlReader::getValue(int index, const WCHAR** value, int* valueLength) noexcept {
    if (value == nullptr || valueLength == nullptr) {
        return E_POINTER;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= attributes_.size()) {
        return E_INVALIDARG;
    }
    *value = attributes_[index].value.c_str();
    *valueLength = static_cast<int>(attributes_[index].value.size());
    return S_OK;
}

} // namespace win::xml
