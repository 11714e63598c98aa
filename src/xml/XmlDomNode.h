// A node of the library's abstract DOM: one object stands for one node and
// holds one reference to it; walks and look-ups end in an empty object
// (isValid false), never in no object, with toElement the one exception.
// Every result is a new object the caller owns. Node kinds are the DOM's:
// element 1, text 3, CDATA section 4.
//
// The non-virtual members find, count, read and write child elements through
// the virtual ones only, so they work over any implementation. They share one
// name test: a child matches a wanted name when it is an element whose name,
// trimmed of leading and trailing white space, has exactly the wanted UTF-16
// units (the wanted name is not trimmed). They raise nothing of their own;
// what the implementation raises passes through.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <memory>

class XmlDomElement;
class XmlDomNamedNodeMap;

class KELVO_API XmlDomNode {
public:
    XmlDomNode() = default;
    virtual ~XmlDomNode();
    XmlDomNode(const XmlDomNode&) = delete;
    XmlDomNode& operator=(const XmlDomNode&) = delete;

    // Child nodes of every kind.
    virtual win::LONG getChildCount() const = 0;
    virtual CXString getNodeName() const = 0;
    // Empty text when the value is null (elements, documents).
    virtual CXString getNodeValue() const = 0;
    // The node and its subtree as XML text.
    virtual CXString getXml() const = 0;
    virtual void setNodeValue(const CXString& value) = 0;
    virtual std::unique_ptr<XmlDomNode> getFirstChild() const = 0;
    virtual std::unique_ptr<XmlDomNode> getNextSibling() const = 0;
    // An empty map object for a node without attributes.
    virtual std::unique_ptr<XmlDomNamedNodeMap> getAttributes() const = 0;
    virtual bool isElement() const = 0;
    virtual bool isValid() const = 0;
    virtual CXString getEmptyText() const = 0;
    virtual bool isText() const = 0;
    virtual bool isCDataSection() const = 0;
    // Appends child as the last child and answers it; an empty node when
    // child comes from another implementation.
    virtual std::unique_ptr<XmlDomNode> appendChild(XmlDomNode& child) = 0;
    // Takes child out and answers it; an empty node for another implementation.
    virtual std::unique_ptr<XmlDomNode> removeChild(XmlDomNode& child) = 0;
    // A copy outside the tree, with its subtree when deep.
    virtual std::unique_ptr<XmlDomNode> cloneNode(bool deep) const = 0;
    // The node as an element; null (no object at all) when it is not one.
    virtual std::unique_ptr<XmlDomElement> toElement() const = 0;
    // A new empty node of the same implementation.
    virtual std::unique_ptr<XmlDomNode> createEmptyNode() const = 0;

    // The first child element with that name, else an empty node.
    std::unique_ptr<XmlDomNode> FindNamedChildElementNode(const CXString& name) const;
    // The descendant element with that name and index (0 for the first) in
    // document order, never looking inside an element that matched; else an
    // empty node.
    std::unique_ptr<XmlDomNode> FindNamedChildElementNodeRecursive(const CXString& name,
                                                                   int occurrence) const;
    // The value of the first text child (CDATA is not text), else empty text.
    CXString GetTextValue() const;
    // Sets the first text child; false, with nothing created, when there is none.
    bool SetTextValue(const CXString& value);
    // GetTextValue read as a decimal number as _wtol reads it; 0 without digits.
    win::LONG GetLongValue() const;
    // SetTextValue with the number as decimal text.
    bool SetLongValue(const win::LONG& value);
    // True, with value set, when the attribute exists; value is left alone otherwise.
    bool GetAttribute(const CXString& name, CXString& value) const;
    // Child elements with that name, or all child elements for a null name.
    win::LONG GetNumberOfElementNodes(const win::WCHAR* name) const;
    // The same over every depth; a matching element's descendants count too.
    win::LONG GetNumberOfElementNodesRecursive(const win::WCHAR* name) const;
    // Moves this node's children, in order, under newNode, and appends
    // newNode as this node's only child.
    void insertNodeBetweenThisAndItsChildren(XmlDomNode& newNode);

private:
    std::unique_ptr<XmlDomNode> FindNamedChildElementNodeRecursivePrivate(const CXString& name,
                                                                          int& remaining) const;
};
