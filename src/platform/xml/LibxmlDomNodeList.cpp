/*
 * Walks the parent's child chain anew for each item and each count, so the list holds no copy of
 * the children and no position. The parent is retained for as long as the list exists.
 */
#include "platform/xml/LibxmlDomNodeList.h"

#include "platform/xml/LibxmlDomDocument.h"
#include "platform/xml/LibxmlNodeCalls.h"
#include "platform/xml/RecycledBlocks.h"

namespace win::xml {
namespace {

thread_local RecycledBlocks<LibxmlDomNodeList, 16> recycledLists;

} // namespace

void* LibxmlDomNodeList::operator new(std::size_t size) {
    return recycledLists.take(size);
}

void LibxmlDomNodeList::operator delete(void* block) noexcept {
    recycledLists.give(block);
}

LibxmlDomNodeList::LibxmlDomNodeList(LibxmlDomDocument& owner, xmlNodePtr parent) noexcept
    : owner_(owner), parent_(parent) {
    owner_.retainNode(parent_);
}

LibxmlDomNodeList::~LibxmlDomNodeList() {
    owner_.releaseNode(parent_);
}

HRESULT LibxmlDomNodeList::get_item(LONG index, IXMLDOMNode** item) noexcept {
    if (item == nullptr || index < 0) {
        return E_INVALIDARG;
    }
    xmlNodePtr child = LibxmlNodeCalls::firstChildOf(parent_);
    // Each call starts from the first child, so indexes shift when children go: once item 0 is
    // removed, the former item 1 answers to index 0. An index equal to the length ends the walk on
    // null, which is passed to wrapNode.
    for (; child != nullptr && index > 0; --index) {
        child = child->next;
    }
    return owner_.wrapNode(child, item);
}

HRESULT LibxmlDomNodeList::get_length(LONG* length) noexcept {
    if (length == nullptr) {
        return E_INVALIDARG;
    }
    LONG count = 0;
    for (xmlNodePtr child = LibxmlNodeCalls::firstChildOf(parent_); child != nullptr;
         child = child->next) {
        ++count;
    }
    *length = count;
    return S_OK;
}

} // namespace win::xml
