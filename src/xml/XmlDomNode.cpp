/*
 * Finds, counts, reads and edits child nodes using only the virtual members, so the code runs over
 * whatever implementation supplies them. The walks share one pattern: start at getFirstChild, step
 * with getNextSibling and stop at the first object whose isValid is false. The name look-ups and
 * counts go through hasName, while the number accessors are built on the text accessors. No state
 * is kept between calls.
 */
#include "xml/XmlDomNode.h"

#include "platform/text/WideCrt.h"
#include "xml/XmlDomNamedNodeMap.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// The wanted name as units; a null name stands for every element.
using WantedName = const std::u16string_view*;

// The result points into text, so it must not outlive it; blank text gives an empty view.
std::u16string_view trimmed(const CXString& text) {
    std::u16string_view units(static_cast<const win::WCHAR*>(text), text.GetLength());
    while (!units.empty() && win::iswspace(units.front())) {
        units.remove_prefix(1);
    }
    while (!units.empty() && win::iswspace(units.back())) {
        units.remove_suffix(1);
    }
    return units;
}

bool hasName(const XmlDomNode& element, std::u16string_view wanted) {
    // The temporary name lives until the end of this full expression, which is just long enough
    // for the view that trimmed returns.
    return trimmed(element.getNodeName()) == wanted;
}

bool matches(const XmlDomNode& child, std::u16string_view wanted) {
    // The kind is tested first, so a text or comment child is never compared by name.
    return child.isElement() && hasName(child, wanted);
}

// For an element child: whether it counts.
bool counts(const XmlDomNode& element, WantedName wanted) {
    return wanted == nullptr || hasName(element, *wanted);
}

std::u16string_view unitsOf(const CXString& text) {
    return {static_cast<const win::WCHAR*>(text), static_cast<std::size_t>(text.GetLength())};
}

// Enters elements whether or not they matched, unlike the recursive look-up. For x holding another
// x, the count is 2, yet the look-up finds only index 0, because it stays out of a match.
win::LONG countRecursive(const XmlDomNode& node, WantedName wanted) {
    win::LONG count = 0;
    for (auto child = node.getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (!child->isElement()) {
            continue;
        }
        if (counts(*child, wanted)) {
            ++count;
        }
        if (child->getChildCount() != 0) {
            count += countRecursive(*child, wanted);
        }
    }
    return count;
}

} // namespace

XmlDomNode::~XmlDomNode() = default;

std::unique_ptr<XmlDomNode> XmlDomNode::FindNamedChildElementNode(const CXString& name) const {
    const std::u16string_view wanted = unitsOf(name);
    for (auto child = getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (matches(*child, wanted)) {
            return child;
        }
    }
    return createEmptyNode();
}

std::unique_ptr<XmlDomNode> XmlDomNode::FindNamedChildElementNodeRecursive(const CXString& name,
                                                                           int occurrence) const {
    // A local copy serves as the countdown that the whole recursion shares by reference.
    int remaining = occurrence;
    return FindNamedChildElementNodeRecursivePrivate(name, remaining);
}

// Because remaining is a reference, matches passed in one subtree still count in the next. Take
// children a (holding x) and x, with name x and occurrence 1: the inner x lowers remaining to 0,
// the search of a comes back empty, and the second x is returned.
std::unique_ptr<XmlDomNode>
XmlDomNode::FindNamedChildElementNodeRecursivePrivate(const CXString& name, int& remaining) const {
    const std::u16string_view wanted = unitsOf(name);
    for (auto child = getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (!child->isElement()) {
            continue;
        }
        if (hasName(*child, wanted)) {
            if (remaining == 0) {
                return child;
            }
            --remaining;
        } else if (child->getChildCount() != 0) {
            auto found = child->FindNamedChildElementNodeRecursivePrivate(name, remaining);
            if (found->isValid() && found->isElement()) {
                return found;
            }
        }
    }
    return createEmptyNode();
}

CXString XmlDomNode::GetTextValue() const {
    for (auto child = getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (child->isText()) {
            // Later text children are not joined on, so text split by a child element yields its
            // first piece only.
            return child->getNodeValue();
        }
    }
    return CXString();
}

bool XmlDomNode::SetTextValue(const CXString& value) {
    for (auto child = getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (child->isText()) {
            child->setNodeValue(value);
            return true;
        }
    }
    return false;
}

win::LONG XmlDomNode::GetLongValue() const {
    // On Windows long is 32 bits, and _wtol is _wtoi.
    return win::_wtoi(GetTextValue());
}

bool XmlDomNode::SetLongValue(const win::LONG& value) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    // The longest value, -2147483648, takes 11 characters of the 16. The length is passed because
    // to_chars writes no terminator.
    return SetTextValue(CXString(digits, static_cast<int>(written.ptr - digits)));
}

bool XmlDomNode::GetAttribute(const CXString& name, CXString& value) const {
    auto item = getAttributes()->getNamedItem(name);
    if (!item->isValid()) {
        return false;
    }
    value = item->getNodeValue();
    return true;
}

win::LONG XmlDomNode::GetNumberOfElementNodes(const win::WCHAR* name) const {
    // Null is tested before the view is built, since a view cannot be made from a null pointer. An
    // empty name is still a filter, unlike a null one.
    const std::u16string_view wanted = name == nullptr ? std::u16string_view() : name;
    const WantedName filter = name == nullptr ? nullptr : &wanted;
    win::LONG count = 0;
    for (auto child = getFirstChild(); child->isValid(); child = child->getNextSibling()) {
        if (child->isElement() && counts(*child, filter)) {
            ++count;
        }
    }
    return count;
}

win::LONG XmlDomNode::GetNumberOfElementNodesRecursive(const win::WCHAR* name) const {
    const std::u16string_view wanted = name == nullptr ? std::u16string_view() : name;
    return countRecursive(*this, name == nullptr ? nullptr : &wanted);
}

// Expects newNode to be outside this node's children, as each of them is appended under it.
void XmlDomNode::insertNodeBetweenThisAndItsChildren(XmlDomNode& newNode) {
    // Asks for the first child again each round, because the previous one has left this node;
    // taking from the front keeps the order.
    for (auto child = getFirstChild(); child->isValid(); child = getFirstChild()) {
        auto removed = removeChild(*child);
        // A child this implementation cannot remove would come back first
        // for ever.
        if (!removed->isValid()) {
            break;
        }
        newNode.appendChild(*removed);
    }
    appendChild(newNode);
}
