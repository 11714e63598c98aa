// Who keeps a libxml2 node alive under the DOM objects. Every COM object that
// stands for a node counts itself in the node's _private word and in its
// document's, so that:
//   - a node in a document tree lives as long as that tree;
//   - a subtree outside any tree (created, removed or cloned, and not yet
//     appended) is freed when the last object that refers to any of its
//     nodes lets go, and never while one still does;
//   - a document tree the DOM document has replaced (by a new load) is freed
//     when the last object that refers into it lets go.
// Subtrees are taken out with detach, which also keeps their namespace
// references inside them, so freeing one tree never leaves a node of another
// pointing into it. The DOM is apartment-threaded: none of this is locked.
#pragma once

#include <libxml/tree.h>

namespace win::xml {

class LibxmlNodeLifetime {
public:
    static void retain(xmlNodePtr node) noexcept;
    // Drops one count; frees the node's subtree when that was the last count
    // into a subtree outside any tree.
    static void release(xmlNodePtr node) noexcept;
    // Objects that refer into the document's trees.
    static bool documentIsReferenced(xmlDocPtr document) noexcept;

    // Takes the node (an attribute too) out of its parent and frees it at
    // once when nothing refers into it.
    static void detach(xmlNodePtr node) noexcept;
    // The same without the freeing, for a node that is about to be linked
    // elsewhere.
    static void unlinkForMove(xmlNodePtr node) noexcept;
    // Frees node's tree when it is outside any document tree and nothing
    // refers into it.
    static void freeIfUnreferenced(xmlNodePtr node) noexcept;

private:
    static xmlNodePtr rootOf(xmlNodePtr node) noexcept;
    static bool subtreeIsReferenced(xmlNodePtr root) noexcept;
};

} // namespace win::xml
