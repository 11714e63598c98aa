// One user's annotation store: an XML document holding the annotation
// definitions the user keeps by name, one "AnnotationDefinition" child of the
// document element per definition. A definition's name is the text of its
// first "annotation-name-api" descendant; everything else in a definition is
// moved or copied unchanged.
//
// The store starts as text only and parses it on first need; from then on
// the DOM is the authority and the text is serialised from it, indented, on
// request. A text that does not parse is kept exactly as given: the store
// then lists no definitions and refuses every change. A refused change (no
// definition of that name, a name in use, a definition without a name, an
// empty text) leaves the DOM, the names and both flags as they were.
//
// The DOM's failures while reading, copying, serialising or changing a parsed
// document pass to the caller. The const members update the cached DOM and
// names as well; one thread at a time may use a store.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "text/memory/KlvUniquePtr.h"
#include "xml/XmlDomNode.h"

#include <memory>
#include <vector>

class KelvoXmlParser;

class KELVO_API AnnotationStore {
public:
    // An empty store, marked as the driver's default and unmodified.
    AnnotationStore();
    AnnotationStore(const CPString& text, bool isDefault, bool isModified);
    AnnotationStore(CPString&& text, bool isDefault);
    ~AnnotationStore();
    AnnotationStore(const AnnotationStore&) = delete;
    AnnotationStore& operator=(const AnnotationStore&) = delete;

    // The text is the driver's default store, not the user's own; false
    // after the first successful change.
    bool IsDefaultAnnotationStore() const { return m_isDefault; }
    // True after a successful change, or when constructed so.
    bool HasAnnotationStoreBeenModified() const { return m_isModified; }

    bool DoesAnnotationExist(const CXString& name) const;
    // In document order, a name as often as definitions carry it; definitions
    // without a name (empty or only spaces) are left out.
    std::vector<CXString> GetAnnotationDefinitionNames() const;
    // The definition as a standalone, indented document whose
    // "AnnotationDefinition" element holds copies of its content; empty text
    // when no definition has that name.
    CPString GetAnnotationDefinitionByName(const CXString& name) const;
    // A copy of the definition's first child node; null when no definition
    // has that name or it has no child.
    KlvUniquePtr<XmlDomNode> GetAnnotationDefinitionByNameAsXmlDomNode(const CXString& name) const;
    // The indented serialisation of the parsed store, or the text as given
    // while it does not parse.
    CPString GetAnnotationStoreXml() const;

    // Takes a standalone definition text: replaces the content of the first
    // definition of its name (keeping that element's place and attributes),
    // or appends a new definition. False for empty text, a text that does
    // not parse and a definition without a name.
    bool AddOrReplaceAnnotationDefinition(const CPString& definition) const;
    // Removes the first definition of that name.
    bool DeleteAnnotationDefinitionByName(const CXString& name);
    // Gives the first definition of oldName the name newName; false when
    // none has oldName, newName is in use, or newName is no name.
    bool RenameAnnotationDefinition(const CXString& oldName, const CXString& newName);

private:
    // Null while the text does not parse; the next use tries again.
    XmlDomNode* GetAnnotationStoreRootXmlNode() const;
    // Null while there is no root.
    std::vector<CXString>* GetAnnotationDefinitionNamesCache() const;
    // The first definition of that name; null when there is none.
    KlvUniquePtr<XmlDomNode> GetAnnotationDefinitionNodeByName(const CXString& name) const;
    KlvUniquePtr<XmlDomNode> GetFirstAnnotationDefinitionNode() const;
    KlvUniquePtr<XmlDomNode> GetNextAnnotationDefinitionNode(XmlDomNode& node) const;
    KlvUniquePtr<XmlDomNode>
    GetAnnotationDefinitionNodeFromThisOrSibling(KlvUniquePtr<XmlDomNode>& node) const;
    bool IsAnnotationDefinitionNode(XmlDomNode& node) const;
    CXString GetNameOfAnnotationDefinition(XmlDomNode& node) const;

    void refreshTextFromDom() const;
    void removeFirstListedName(const CXString& name) const;
    void markChanged() const;

    mutable CPString m_text;
    mutable bool m_isDefault;
    mutable bool m_isModified;
    mutable std::unique_ptr<KelvoXmlParser> m_parser;
    mutable std::unique_ptr<XmlDomNode> m_root;
    mutable std::unique_ptr<std::vector<CXString>> m_names;
};
