#include "platform/xml/LibxmlDomDocument.h"

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/machine/FaultInjection.h"
#include "platform/xml/LibxmlDomErrors.h"
#include "platform/xml/LibxmlDomNode.h"
#include "platform/xml/LibxmlDomSerializer.h"
#include "platform/xml/LibxmlDomSource.h"
#include "platform/xml/LibxmlNodeCalls.h"
#include "platform/xml/LibxmlNodeLifetime.h"
#include "platform/xml/LibxmlText.h"

#include <libxml/parser.h>

#include <algorithm>
#include <new>
#include <string>

namespace win::xml {
namespace {

// The engine's process-wide set-up runs once, before its first document.
void initializeEngineOnce() {
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

xmlDocPtr newEmptyTree() noexcept {
    if (machine::takeInjectedFailure(machine::FaultPoint::xmlNewDoc) != 0) {
        return nullptr;
    }
    return xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
}

const xmlChar* asXml(const std::string& text) noexcept {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

} // namespace

LibxmlDomDocument* LibxmlDomDocument::create() {
    initializeEngineOnce();
    xmlDocPtr tree = newEmptyTree();
    if (tree == nullptr) {
        throw _com_error(E_OUTOFMEMORY);
    }
    return new LibxmlDomDocument(tree, LoadSettings{});
}

LibxmlDomDocument::LibxmlDomDocument(xmlDocPtr tree, const LoadSettings& settings) noexcept
    : tree_(tree), settings_(settings) {}

LibxmlDomDocument::~LibxmlDomDocument() {
    for (xmlDocPtr replaced : replacedTrees_) {
        xmlFreeDoc(replaced);
    }
    xmlFreeDoc(tree_);
}

HRESULT LibxmlDomDocument::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IXMLDOMNode::kIid ||
        iid == IXMLDOMDocument::kIid || iid == IXMLDOMDocument2::kIid) {
        *object = static_cast<IXMLDOMDocument2*>(this);
    } else if (iid == ISupportErrorInfo::kIid) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == ILibxmlNode::kIid) {
        *object = static_cast<ILibxmlNode*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG LibxmlDomDocument::AddRef() noexcept {
    return ++references_;
}

ULONG LibxmlDomDocument::Release() noexcept {
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT LibxmlDomDocument::wrapNode(xmlNodePtr node, IXMLDOMNode** object) noexcept {
    return wrapNodeAs(node, IXMLDOMNode::kIid, reinterpret_cast<void**>(object));
}

HRESULT LibxmlDomDocument::wrapNodeAs(xmlNodePtr node, REFIID iid, void** object) noexcept {
    *object = nullptr;
    if (node == nullptr) {
        return S_FALSE;
    }
    if (node->type == XML_DOCUMENT_NODE) {
        return QueryInterface(iid, object);
    }
    IXMLDOMNode* wrapper = nullptr;
    try {
        wrapper = LibxmlDomNode::create(*this, node);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Tree walks ask for plain nodes at every step: the new reference is theirs.
    if (iid == IXMLDOMNode::kIid) {
        *object = wrapper;
        return S_OK;
    }
    const HRESULT result = wrapper->QueryInterface(iid, object);
    wrapper->Release();
    return result;
}

// A node made for the caller lives outside the tree; when no object can be
// made for it, nothing refers to it and it goes at once.
HRESULT LibxmlDomDocument::adoptNewNode(xmlNodePtr node, REFIID iid, void** object) noexcept {
    if (node == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = wrapNodeAs(node, iid, object);
    if (FAILED(result)) {
        LibxmlNodeLifetime::freeIfUnreferenced(node);
    }
    return result;
}

void LibxmlDomDocument::retainNode(xmlNodePtr node) noexcept {
    AddRef();
    LibxmlNodeLifetime::retain(node);
}

void LibxmlDomDocument::releaseNode(xmlNodePtr node) noexcept {
    xmlDocPtr tree = node->doc;
    LibxmlNodeLifetime::release(node);
    if (tree != tree_ && !LibxmlNodeLifetime::documentIsReferenced(tree)) {
        std::erase(replacedTrees_, tree);
        xmlFreeDoc(tree);
    }
    Release();
}

bool LibxmlDomDocument::replaceTree(xmlDocPtr next) noexcept {
    xmlDocPtr replaced = tree_;
    if (LibxmlNodeLifetime::documentIsReferenced(replaced)) {
        try {
            replacedTrees_.push_back(replaced);
        } catch (...) {
            xmlFreeDoc(next);
            return false;
        }
    } else {
        xmlFreeDoc(replaced);
    }
    tree_ = next;
    return true;
}

HRESULT LibxmlDomDocument::get_nodeName(BSTR* name) noexcept {
    return LibxmlNodeCalls::nodeName(libxmlNode(), name);
}

HRESULT LibxmlDomDocument::get_nodeValue(VARIANT* value) noexcept {
    return LibxmlNodeCalls::nodeValue(libxmlNode(), value);
}

HRESULT LibxmlDomDocument::put_nodeValue(VARIANT value) noexcept {
    return LibxmlNodeCalls::setNodeValue(libxmlNode(), value);
}

HRESULT LibxmlDomDocument::get_nodeType(DOMNodeType* type) noexcept {
    return LibxmlNodeCalls::nodeType(libxmlNode(), type);
}

HRESULT LibxmlDomDocument::get_childNodes(IXMLDOMNodeList** children) noexcept {
    return LibxmlNodeCalls::childNodes(*this, libxmlNode(), children);
}

HRESULT LibxmlDomDocument::get_firstChild(IXMLDOMNode** child) noexcept {
    return LibxmlNodeCalls::firstChild(*this, libxmlNode(), child);
}

HRESULT LibxmlDomDocument::get_nextSibling(IXMLDOMNode** sibling) noexcept {
    return LibxmlNodeCalls::nextSibling(*this, libxmlNode(), sibling);
}

HRESULT LibxmlDomDocument::get_attributes(IXMLDOMNamedNodeMap** attributes) noexcept {
    return LibxmlNodeCalls::attributes(*this, libxmlNode(), attributes);
}

HRESULT LibxmlDomDocument::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept {
    return LibxmlNodeCalls::appendChild(*this, libxmlNode(), newChild, outNewChild);
}

HRESULT LibxmlDomDocument::removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) noexcept {
    return LibxmlNodeCalls::removeChild(*this, libxmlNode(), child, oldChild);
}

HRESULT LibxmlDomDocument::cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) noexcept {
    if (clone == nullptr) {
        return E_INVALIDARG;
    }
    *clone = nullptr;
    xmlDocPtr copy = xmlCopyDoc(tree_, deep != VARIANT_FALSE ? 1 : 0);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    LibxmlDomDocument* document = new (std::nothrow) LibxmlDomDocument(copy, settings_);
    if (document == nullptr) {
        xmlFreeDoc(copy);
        return E_OUTOFMEMORY;
    }
    *clone = document->asNode();
    return S_OK;
}

HRESULT LibxmlDomDocument::get_xml(BSTR* xml) noexcept {
    return LibxmlNodeCalls::xml(libxmlNode(), xml);
}

HRESULT LibxmlDomDocument::get_documentElement(IXMLDOMElement** root) noexcept {
    if (root == nullptr) {
        return E_INVALIDARG;
    }
    return wrapNodeAs(xmlDocGetRootElement(tree_), IXMLDOMElement::kIid,
                      reinterpret_cast<void**>(root));
}

HRESULT LibxmlDomDocument::createElement(BSTR tagName, IXMLDOMElement** element) noexcept {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    *element = nullptr;
    try {
        const std::string name = utf8FromWide(tagName);
        if (xmlValidateQName(asXml(name), 0) != 0) {
            return domFailure(E_FAIL, u"The element name is not a valid XML name.");
        }
        return adoptNewNode(xmlNewDocNode(tree_, nullptr, asXml(name), nullptr),
                            IXMLDOMElement::kIid, reinterpret_cast<void**>(element));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomDocument::createTextNode(BSTR data, IXMLDOMText** text) noexcept {
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    *text = nullptr;
    try {
        return adoptNewNode(xmlNewDocText(tree_, asXml(utf8FromWide(data))), IXMLDOMText::kIid,
                            reinterpret_cast<void**>(text));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomDocument::createCDATASection(BSTR data, IXMLDOMCDATASection** section) noexcept {
    if (section == nullptr) {
        return E_INVALIDARG;
    }
    *section = nullptr;
    try {
        const std::string content = utf8FromWide(data);
        return adoptNewNode(
            xmlNewCDataBlock(tree_, asXml(content), static_cast<int>(content.size())),
            IXMLDOMCDATASection::kIid, reinterpret_cast<void**>(section));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomDocument::failLoad(ParseErrorRecord error, VARIANT_BOOL* isSuccessful) noexcept {
    // As MSXML, a failed load leaves an empty document behind.
    xmlDocPtr empty = newEmptyTree();
    if (empty == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (!replaceTree(empty)) {
        return E_OUTOFMEMORY;
    }
    lastError_ = std::move(error);
    *isSuccessful = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT LibxmlDomDocument::load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept {
    if (isSuccessful == nullptr) {
        return E_INVALIDARG;
    }
    *isSuccessful = VARIANT_FALSE;
    std::string bytes;
    ParseErrorRecord error;
    const HRESULT read = LibxmlDomSource::read(source, bytes, error.url, error.reason);
    if (read == E_INVALIDARG) {
        return domFailure(E_INVALIDARG, u"The source is neither a stream nor a path.");
    }
    if (FAILED(read)) {
        return read;
    }
    if (read == S_FALSE) {
        error.errorCode = XML_E_UNREADABLE;
        return failLoad(std::move(error), isSuccessful);
    }
    xmlDocPtr parsed = nullptr;
    const std::u16string url = error.url;
    if (const HRESULT result = LibxmlDomLoader::parse(bytes, settings_, url, parsed, error);
        FAILED(result)) {
        return result;
    }
    if (parsed == nullptr) {
        return failLoad(std::move(error), isSuccessful);
    }
    if (!replaceTree(parsed)) {
        return E_OUTOFMEMORY;
    }
    lastError_ = ParseErrorRecord{};
    lastError_.url = url;
    *isSuccessful = VARIANT_TRUE;
    return S_OK;
}

HRESULT LibxmlDomDocument::get_parseError(IXMLDOMParseError** error) noexcept {
    if (error == nullptr) {
        return E_INVALIDARG;
    }
    try {
        *error = new LibxmlDomParseError(lastError_);
        return S_OK;
    } catch (...) {
        *error = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomDocument::put_async(VARIANT_BOOL isAsync) noexcept {
    settings_.async = isAsync != VARIANT_FALSE;
    return S_OK;
}

HRESULT LibxmlDomDocument::save(VARIANT destination) noexcept {
    if (destination.vt != VT_UNKNOWN || destination.punkVal == nullptr) {
        return domFailure(E_INVALIDARG, u"The destination is not a stream.");
    }
    ComPtr<ISequentialStream> stream;
    if (FAILED(destination.punkVal->QueryInterface(IID_ISequentialStream, stream.putVoid()))) {
        return domFailure(E_INVALIDARG, u"The destination is not a stream.");
    }
    std::string bytes;
    if (!LibxmlDomSerializer::saveDocument(tree_, bytes)) {
        return domFailure(E_FAIL, u"The document cannot be written in its encoding.");
    }
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const auto count = static_cast<ULONG>(std::min(kChunk, bytes.size() - at));
        ULONG written = 0;
        const HRESULT result = stream->Write(bytes.data() + at, count, &written);
        if (FAILED(result)) {
            return result;
        }
        if (written != count) {
            return STG_E_MEDIUMFULL;
        }
    }
    return S_OK;
}

HRESULT LibxmlDomDocument::put_validateOnParse(VARIANT_BOOL validate) noexcept {
    settings_.validateOnParse = validate != VARIANT_FALSE;
    return S_OK;
}

HRESULT LibxmlDomDocument::put_resolveExternals(VARIANT_BOOL resolve) noexcept {
    settings_.resolveExternals = resolve != VARIANT_FALSE;
    return S_OK;
}

HRESULT LibxmlDomDocument::setProperty(BSTR name, VARIANT value) noexcept {
    if (name != nullptr && std::u16string_view(name) == u"ProhibitDTD") {
        if (value.vt != VT_BOOL) {
            return domFailure(E_INVALIDARG, u"ProhibitDTD takes a boolean value.");
        }
        settings_.prohibitDtd = value.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    return domFailure(E_INVALIDARG, u"The property name is invalid.");
}

HRESULT LibxmlDomDocument::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    return iid == IXMLDOMNode::kIid || iid == IXMLDOMDocument::kIid || iid == IXMLDOMDocument2::kIid
               ? S_OK
               : S_FALSE;
}

} // namespace win::xml
