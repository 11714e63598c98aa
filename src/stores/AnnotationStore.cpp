/*
 * Finds and edits named definitions inside an XML text, parsing it lazily. Most calls go through
 * the name list or the root node; the list needs the root, and the root needs the parser, so the
 * first such call builds what is missing and later ones reuse it. Existence checks and listings
 * are answered from the names, while reading or changing a definition walks the DOM. Each edit
 * therefore has a fixed order: fill the list, check everything that can refuse, change the DOM,
 * then the list, then the flags.
 */
#include "stores/AnnotationStore.h"

#include "hosting/UtilitiesLibraryHost.h"
#include "text/format/InternalKelvoCP.h"
#include "xml/KelvoXmlParser.h"
#include "xml/XmlDomDocument.h"
#include "xml/XmlDomElement.h"
#include "xml/XmlDomNode.h"
#include "xml/XmlOutputUtf8StringCallback.h"

#include <algorithm>
#include <utility>

namespace {

// Formatted with the document element's name twice.
constexpr const char* kSkeleton = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<%s vrss-version=\"2.07\" version=\"2.0\" xml:lang=\"en-US\" "
                                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"> </%s>";

// Written only into the skeleton of an empty store; the document element of a given text may have
// another name, as nothing checks it.
constexpr const char* kStoreElement = "AnnotationStore";
constexpr const char* kDefinitionElement = "AnnotationDefinition";
constexpr const char16_t* kNameElement = u"annotation-name-api";

// Exactly the same UTF-16 units, an embedded NUL included.
bool sameName(const CXString& a, const CXString& b) {
    // Comparing lengths first keeps std::equal within both texts. Case counts: "Header" and
    // "header" are two names.
    const int length = a.GetLength();
    return length == b.GetLength() &&
           std::equal(static_cast<const char16_t*>(a), static_cast<const char16_t*>(a) + length,
                      static_cast<const char16_t*>(b));
}

// Empty text and text of spaces only name nothing.
bool isName(const CXString& name) {
    // Only the space character is blank here: a lone tab is a name. For empty text any_of sees no
    // units and returns false.
    const char16_t* units = name;
    return std::any_of(units, units + name.GetLength(), [](char16_t unit) { return unit != u' '; });
}

std::unique_ptr<KelvoXmlParser> newParser() {
    return UtilitiesLibraryHost::CreateMicrosoftXmlParser(CXString(), false);
}

CPString indentedTextOf(KelvoXmlParser& parser) {
    CPString text;
    XmlOutputUtf8StringCallback sink(text, XmlOutputCallback::ENHANCE_XML_LEGIBILITY);
    parser.convertToXmlStream(sink, false);
    return text;
}

// Moves every child of from, in order, to the end of to's children. Each
// next sibling is taken before its predecessor moves, so the walk ends even
// where a move leaves the child in place.
void moveChildren(XmlDomNode& from, XmlDomNode& to) {
    std::unique_ptr<XmlDomNode> next;
    for (std::unique_ptr<XmlDomNode> child = from.getFirstChild(); child->isValid();
         child = std::move(next)) {
        next = child->getNextSibling();
        to.appendChild(*child);
    }
}

void removeChildren(XmlDomNode& node) {
    std::unique_ptr<XmlDomNode> next;
    for (std::unique_ptr<XmlDomNode> child = node.getFirstChild(); child->isValid();
         child = std::move(next)) {
        // Taken before the removal, because a removed node no longer has siblings to lead on from.
        next = child->getNextSibling();
        node.removeChild(*child);
    }
}

} // namespace

// The text stays empty until the root or the XML is first needed; GetAnnotationStoreRootXmlNode
// then fills in the skeleton.
AnnotationStore::AnnotationStore() : m_isDefault(true), m_isModified(false) {}

AnnotationStore::AnnotationStore(const CPString& text, bool isDefault, bool isModified)
    : m_text(text), m_isDefault(isDefault), m_isModified(isModified) {}

AnnotationStore::AnnotationStore(CPString&& text, bool isDefault)
    : m_text(std::move(text)), m_isDefault(isDefault), m_isModified(false) {}

// The names and the root go before the parser whose document they are of.
AnnotationStore::~AnnotationStore() {
    m_names.reset();
    m_root.reset();
    m_parser.reset();
}

// Asks the list, not the DOM, so every edit must keep m_names in step or this answer goes wrong.
bool AnnotationStore::DoesAnnotationExist(const CXString& name) const {
    const std::vector<CXString>* names = GetAnnotationDefinitionNamesCache();
    return names != nullptr &&
           std::any_of(names->begin(), names->end(),
                       [&](const CXString& listed) { return sameName(listed, name); });
}

std::vector<CXString> AnnotationStore::GetAnnotationDefinitionNames() const {
    const std::vector<CXString>* names = GetAnnotationDefinitionNamesCache();
    return names != nullptr ? *names : std::vector<CXString>();
}

CPString AnnotationStore::GetAnnotationDefinitionByName(const CXString& name) const {
    const KlvUniquePtr<XmlDomNode> definition = GetAnnotationDefinitionNodeByName(name);
    if (!definition) {
        return CPString();
    }
    // A separate parser holds the exported document, so building it leaves the store's own DOM
    // alone. Only child nodes are copied: attributes on the stored definition element don't
    // appear, and the skeleton's stand in their place.
    std::unique_ptr<KelvoXmlParser> parser = newParser();
    parser->parse(
        InternalKelvoCP::formatToCXString(kSkeleton, kDefinitionElement, kDefinitionElement));
    const std::unique_ptr<XmlDomNode> target =
        parser->getDocument()->getDocumentElement()->getNode();
    for (std::unique_ptr<XmlDomNode> child = definition->getFirstChild(); child->isValid();
         child = child->getNextSibling()) {
        // The child is cloned because appendChild would move it out of the store, and the walk
        // would then lose its next sibling.
        target->appendChild(*child->cloneNode(true));
    }
    return indentedTextOf(*parser);
}

KlvUniquePtr<XmlDomNode>
AnnotationStore::GetAnnotationDefinitionByNameAsXmlDomNode(const CXString& name) const {
    const KlvUniquePtr<XmlDomNode> definition = GetAnnotationDefinitionNodeByName(name);
    if (!definition) {
        return nullptr;
    }
    // The first child of whatever node type, not necessarily an element.
    const std::unique_ptr<XmlDomNode> child = definition->getFirstChild();
    if (!child->isValid()) {
        return nullptr;
    }
    return KlvUniquePtr<XmlDomNode>(child->cloneNode(true));
}

CPString AnnotationStore::GetAnnotationStoreXml() const {
    refreshTextFromDom();
    return m_text;
}

bool AnnotationStore::AddOrReplaceAnnotationDefinition(const CPString& definition) const {
    if (definition.isEmpty()) {
        return false;
    }
    // Filled before the DOM changes. Built afterwards, the list would already hold the new name,
    // and the push_back below would enter it twice. A non-null list also means that m_parser and
    // m_root are set.
    std::vector<CXString>* names = GetAnnotationDefinitionNamesCache();
    if (names == nullptr) {
        return false;
    }
    std::unique_ptr<KelvoXmlParser> parser;
    std::unique_ptr<XmlDomNode> incoming;
    try {
        // The incoming text is parsed in a document of its own, so text that fails to parse can't
        // disturb the store.
        parser = newParser();
        parser->parse(definition);
        incoming = parser->getDocument()->getDocumentElement()->getNode();
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            "while parsing AnnotationDefinition XML to get root node");
        return false;
    }
    if (!incoming->isValid()) {
        return false;
    }
    // Read before the children move, since the name element is one of the nodes that leave
    // incoming.
    const CXString name = GetNameOfAnnotationDefinition(*incoming);
    if (!isName(name)) {
        return false;
    }
    // The old content is replaced under the existing element. The name is the same, so the list
    // needs no change.
    if (const KlvUniquePtr<XmlDomNode> existing = GetAnnotationDefinitionNodeByName(name)) {
        removeChildren(*existing);
        moveChildren(*incoming, *existing);
    } else {
        // The element is created by the store's own document and receives only the incoming
        // children; attributes of the incoming document element are not carried over.
        const std::unique_ptr<XmlDomNode> added =
            m_parser->getDocument()->createElement(CXString(kDefinitionElement))->getNode();
        moveChildren(*incoming, *added);
        m_root->appendChild(*added);
        names->push_back(name);
    }
    markChanged();
    return true;
}

bool AnnotationStore::DeleteAnnotationDefinitionByName(const CXString& name) {
    // The names are taken from the DOM before it changes.
    if (GetAnnotationDefinitionNamesCache() == nullptr) {
        return false;
    }
    const KlvUniquePtr<XmlDomNode> definition = GetAnnotationDefinitionNodeByName(name);
    if (!definition) {
        return false;
    }
    m_root->removeChild(*definition);
    // The DOM lost the first definition of this name, so the list loses one entry too: with A, B,
    // A, deleting A leaves B, A, and A still exists.
    removeFirstListedName(name);
    markChanged();
    return true;
}

bool AnnotationStore::RenameAnnotationDefinition(const CXString& oldName, const CXString& newName) {
    if (GetAnnotationDefinitionNamesCache() == nullptr) {
        return false;
    }
    const KlvUniquePtr<XmlDomNode> definition = GetAnnotationDefinitionNodeByName(oldName);
    // Renaming to the same name is refused too, because the search for newName finds the
    // definition itself.
    if (!definition || !isName(newName) || GetAnnotationDefinitionNodeByName(newName)) {
        return false;
    }
    // A definition found by its name has the name element and its text.
    const std::unique_ptr<XmlDomNode> nameElement =
        definition->FindNamedChildElementNodeRecursive(CXString(kNameElement), 0);
    // The DOM is changed first; if setting the text fails, the list and the flags are still as
    // they were.
    if (!nameElement->isValid() || !nameElement->SetTextValue(newName)) {
        return false;
    }
    removeFirstListedName(oldName);
    m_names->push_back(newName);
    markChanged();
    return true;
}

XmlDomNode* AnnotationStore::GetAnnotationStoreRootXmlNode() const {
    // A parser without a root is left from an attempt that failed, so both must be present;
    // otherwise a new parser starts over.
    if (m_parser && m_root) {
        return m_root.get();
    }
    try {
        m_parser = newParser();
        // The skeleton is stored in m_text, so an empty store has a text once it has been used,
        // though neither flag changes.
        if (m_text.isEmpty()) {
            m_text = InternalKelvoCP::formatToCPString(kSkeleton, kStoreElement, kStoreElement);
        }
        m_parser->parse(m_text);
        std::unique_ptr<XmlDomNode> root = m_parser->getDocument()->getDocumentElement()->getNode();
        // A document without an element has nothing to hold definitions.
        if (root->isValid()) {
            m_root = std::move(root);
        }
    } catch (...) {
        UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndAssertUnreachable(
            "while parsing AnnotationStore XML to get root node");
    }
    return m_root.get();
}

std::vector<CXString>* AnnotationStore::GetAnnotationDefinitionNamesCache() const {
    if (m_names) {
        return m_names.get();
    }
    if (GetAnnotationStoreRootXmlNode() == nullptr) {
        return nullptr;
    }
    // Filled aside and put in place only when complete, so an exception during the walk can't
    // leave a partial list that later calls would trust. The returned pointer stays owned by the
    // store.
    auto names = std::make_unique<std::vector<CXString>>();
    // Definitions called "A", " " and "B" give the list A, B.
    for (KlvUniquePtr<XmlDomNode> definition = GetFirstAnnotationDefinitionNode();
         definition->isValid(); definition = GetNextAnnotationDefinitionNode(*definition)) {
        CXString name = GetNameOfAnnotationDefinition(*definition);
        if (isName(name)) {
            names->push_back(std::move(name));
        }
    }
    m_names = std::move(names);
    return m_names.get();
}

KlvUniquePtr<XmlDomNode>
AnnotationStore::GetAnnotationDefinitionNodeByName(const CXString& name) const {
    if (!isName(name) || GetAnnotationStoreRootXmlNode() == nullptr) {
        return nullptr;
    }
    KlvUniquePtr<XmlDomNode> definition = GetFirstAnnotationDefinitionNode();
    // Validity is tested first, as an invalid node has no name to read. The search reads the DOM
    // each time and returns a handle on the live node, so changes made through it change the
    // store.
    while (definition->isValid() && !sameName(GetNameOfAnnotationDefinition(*definition), name)) {
        definition = GetNextAnnotationDefinitionNode(*definition);
    }
    // The first and next helpers signal the end with an invalid node; here that becomes null,
    // which is what callers of this search test for.
    if (!definition->isValid()) {
        return nullptr;
    }
    return definition;
}

// Needs m_root, so callers must have obtained the root before.
KlvUniquePtr<XmlDomNode> AnnotationStore::GetFirstAnnotationDefinitionNode() const {
    KlvUniquePtr<XmlDomNode> first(m_root->getFirstChild());
    return GetAnnotationDefinitionNodeFromThisOrSibling(first);
}

KlvUniquePtr<XmlDomNode> AnnotationStore::GetNextAnnotationDefinitionNode(XmlDomNode& node) const {
    KlvUniquePtr<XmlDomNode> next(node.getNextSibling());
    return GetAnnotationDefinitionNodeFromThisOrSibling(next);
}

// Takes the node over, leaving the caller's pointer empty, and passes over siblings such as
// comments, white space and other elements. The result is never null but is invalid once the
// siblings run out.
KlvUniquePtr<XmlDomNode> AnnotationStore::GetAnnotationDefinitionNodeFromThisOrSibling(
    KlvUniquePtr<XmlDomNode>& node) const {
    KlvUniquePtr<XmlDomNode> candidate = std::move(node);
    while (candidate->isValid() && !IsAnnotationDefinitionNode(*candidate)) {
        candidate = KlvUniquePtr<XmlDomNode>(candidate->getNextSibling());
    }
    return candidate;
}

bool AnnotationStore::IsAnnotationDefinitionNode(XmlDomNode& node) const {
    if (!node.isElement()) {
        return false;
    }
    CXString name = node.getNodeName();
    name.Trim();
    return sameName(name, CXString(kDefinitionElement));
}

CXString AnnotationStore::GetNameOfAnnotationDefinition(XmlDomNode& node) const {
    const std::unique_ptr<XmlDomNode> nameElement =
        node.FindNamedChildElementNodeRecursive(CXString(kNameElement), 0);
    // A missing name element gives empty text, which isName rejects, so such a definition is
    // neither listed nor found.
    return nameElement->isValid() ? nameElement->GetTextValue() : CXString();
}

void AnnotationStore::refreshTextFromDom() const {
    // A given text that nothing has yet tried to parse is left alone and returned as it is. After
    // a lookup has parsed it, the same store returns the indented form. An empty text is parsed
    // here so that the skeleton gets created.
    if (m_text.isEmpty() || m_parser || m_root) {
        GetAnnotationStoreRootXmlNode();
    }
    if (m_root) {
        // Serialised aside first, so a failing serialisation keeps the text.
        m_text = indentedTextOf(*m_parser);
    }
}

// Only the first: a second definition of the same name stays listed.
void AnnotationStore::removeFirstListedName(const CXString& name) const {
    // Relies on m_names being set; the callers fill the list before they get here.
    const auto listed = std::find_if(m_names->begin(), m_names->end(),
                                     [&](const CXString& entry) { return sameName(entry, name); });
    if (listed != m_names->end()) {
        m_names->erase(listed);
    }
}

// Called last in each successful edit. Nothing in the class clears m_isModified again, so a store
// stays modified even after it has been written.
void AnnotationStore::markChanged() const {
    m_isDefault = false;
    m_isModified = true;
}
