// The value types of XmlLiteWrapper: what a query matched and how it is read.
#include "xml/XmlLiteWrapper.h"

#include <utility>

namespace {

// Maps a null pointer to an empty string, so both Query constructors accept null for either
// argument.
CXString orEmpty(const win::WCHAR* text) {
    return text == nullptr ? CXString() : CXString(text);
}

} // namespace

XmlLiteWrapper::Node::Node(CXString namespaceUri, CXString prefix, CXString value)
    : m_namespaceUri(std::move(namespaceUri)), m_prefix(std::move(prefix)),
      m_value(std::move(value)) {}

XmlLiteWrapper::Node::~Node() = default;

XmlLiteWrapper::Attribute::~Attribute() = default;

XmlLiteWrapper::Element::Element(CXString namespaceUri, CXString prefix, CXString value,
                                 CXString fullPath)
    : Node(std::move(namespaceUri), std::move(prefix), std::move(value)),
      m_fullPath(std::move(fullPath)) {}

XmlLiteWrapper::Element::~Element() = default;

// Takes what follows the last slash: "/a/b" gives "b". A path that ends in a slash gives an empty
// string, and so does a path with no slash, even if that path isn't empty.
CXString XmlLiteWrapper::Element::GetElementName() const {
    const int slash = m_fullPath.ReverseFind(u'/');
    return slash < 0 ? CXString() : m_fullPath.Mid(slash + 1);
}

XmlLiteWrapper::Result::~Result() = default;

// An index out of range gives an empty string, which looks the same as a match with an empty
// value; TryGet tells the two apart.
CXString XmlLiteWrapper::Result::Get(int index) const {
    return IsIndexInRange(index) ? m_matches[static_cast<std::size_t>(index)].GetValue()
                                 : CXString();
}

bool XmlLiteWrapper::Result::TryGet(CXString& value, int index) const {
    // The check must come before the cast below, which would turn a negative index into a huge
    // one. On failure value keeps what it held.
    if (!IsIndexInRange(index)) {
        return false;
    }
    value = m_matches[static_cast<std::size_t>(index)].GetValue();
    return true;
}

XmlLiteWrapper::Element XmlLiteWrapper::Result::GetDetails(int index) const {
    return IsIndexInRange(index) ? m_matches[static_cast<std::size_t>(index)] : Element();
}

bool XmlLiteWrapper::Result::TryGetDetails(Element& out, int index) const {
    if (!IsIndexInRange(index)) {
        return false;
    }
    // Copies the match, so later changes to out don't reach the stored one.
    out = m_matches[static_cast<std::size_t>(index)];
    return true;
}

XmlLiteWrapper::Query::Query(const win::WCHAR* path) : m_path(orEmpty(path)) {}

XmlLiteWrapper::Query::Query(const win::WCHAR* namespaceUri, const win::WCHAR* path)
    : m_path(orEmpty(path)), m_namespaceUri(orEmpty(namespaceUri)) {}

XmlLiteWrapper::Query::~Query() = default;
