#include "platform/xml/LibxmlNodeLifetime.h"

#include <cstdint>

namespace win::xml {
namespace {

std::uintptr_t& countOf(void*& word) noexcept {
    return reinterpret_cast<std::uintptr_t&>(word);
}

bool isReferenced(const xmlNode* node) noexcept {
    return node->_private != nullptr;
}

bool hasAttributes(const xmlNode* node) noexcept {
    return node->type == XML_ELEMENT_NODE && node->properties != nullptr;
}

// Preorder step within root's subtree, through attributes and their children.
xmlNodePtr nextInSubtree(xmlNodePtr node, xmlNodePtr root) noexcept {
    if (hasAttributes(node)) {
        return reinterpret_cast<xmlNodePtr>(node->properties);
    }
    // Entity references share their entity's nodes and a DTD's declarations
    // are no DOM nodes: neither is ever handed out.
    if (node->children != nullptr && node->type != XML_ENTITY_REF_NODE &&
        node->type != XML_DTD_NODE) {
        return node->children;
    }
    while (node != root) {
        if (node->next != nullptr) {
            return node->next;
        }
        xmlNodePtr parent = node->parent;
        // The last attribute goes on to its element's children.
        if (node->type == XML_ATTRIBUTE_NODE && parent->children != nullptr) {
            return parent->children;
        }
        node = parent;
    }
    return nullptr;
}

// An attribute cannot carry a declaration of its own, so one that leaves its
// element keeps its prefix in its name and lets go of the declaration.
void unhookAttributeNamespace(xmlAttrPtr attribute) noexcept {
    if (attribute->ns == nullptr || attribute->ns->prefix == nullptr) {
        attribute->ns = nullptr;
        return;
    }
    xmlChar* qualified = xmlBuildQName(attribute->name, attribute->ns->prefix, nullptr, 0);
    if (qualified != nullptr) {
        xmlNodeSetName(reinterpret_cast<xmlNodePtr>(attribute), qualified);
        xmlFree(qualified);
    }
    attribute->ns = nullptr;
}

} // namespace

void LibxmlNodeLifetime::retain(xmlNodePtr node) noexcept {
    ++countOf(node->_private);
    ++countOf(node->doc->_private);
}

void LibxmlNodeLifetime::release(xmlNodePtr node) noexcept {
    --countOf(node->doc->_private);
    if (--countOf(node->_private) == 0) {
        freeIfUnreferenced(node);
    }
}

bool LibxmlNodeLifetime::documentIsReferenced(xmlDocPtr document) noexcept {
    return document->_private != nullptr;
}

void LibxmlNodeLifetime::detach(xmlNodePtr node) noexcept {
    unlinkForMove(node);
    freeIfUnreferenced(node);
}

void LibxmlNodeLifetime::unlinkForMove(xmlNodePtr node) noexcept {
    xmlUnlinkNode(node);
    if (node->type == XML_ELEMENT_NODE) {
        // Declarations the subtree used from its former ancestors are
        // declared again on its root.
        xmlReconciliateNs(node->doc, node);
    } else if (node->type == XML_ATTRIBUTE_NODE) {
        unhookAttributeNamespace(reinterpret_cast<xmlAttrPtr>(node));
    }
}

void LibxmlNodeLifetime::freeIfUnreferenced(xmlNodePtr node) noexcept {
    xmlNodePtr root = rootOf(node);
    if (root->type == XML_DOCUMENT_NODE || subtreeIsReferenced(root)) {
        return;
    }
    xmlFreeNode(root);
}

xmlNodePtr LibxmlNodeLifetime::rootOf(xmlNodePtr node) noexcept {
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return node;
}

bool LibxmlNodeLifetime::subtreeIsReferenced(xmlNodePtr root) noexcept {
    for (xmlNodePtr node = root; node != nullptr; node = nextInSubtree(node, root)) {
        if (isReferenced(node)) {
            return true;
        }
    }
    return false;
}

} // namespace win::xml
