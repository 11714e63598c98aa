#include "xml/XmlLiteWrapper.h"

#include "platform/xml/XmlLite.h"

namespace {

bool localNameOf(win::IXmlReader* reader, const win::WCHAR** text, win::UINT* length) {
    return reader->GetLocalName(text, length) == win::S_OK;
}

bool namespaceOf(win::IXmlReader* reader, const win::WCHAR** text, win::UINT* length) {
    return reader->GetNamespaceUri(text, length) == win::S_OK;
}

bool qualifiedNameOf(win::IXmlReader* reader, const win::WCHAR** text, win::UINT* length) {
    return reader->GetQualifiedName(text, length) == win::S_OK;
}

bool valueOf(win::IXmlReader* reader, const win::WCHAR** text, win::UINT* length) {
    return reader->GetValue(text, length) == win::S_OK;
}

// The path's element names, without empty pieces ("/a//b" is a, b).
std::vector<CXString> pathSegments(const win::WCHAR* elementPath) {
    std::vector<CXString> segments;
    if (elementPath == nullptr) {
        return segments;
    }
    for (const CXString& piece : CXString(elementPath).Tokenize(u'/')) {
        if (!piece.IsEmpty()) {
            segments.push_back(piece);
        }
    }
    return segments;
}

} // namespace

XmlLiteWrapper::XmlLiteWrapper(win::IXmlReader* reader) : m_reader(reader) {
    if (m_reader != nullptr) {
        m_reader->AddRef();
    }
}

XmlLiteWrapper::~XmlLiteWrapper() {
    if (m_reader != nullptr) {
        m_reader->Release();
    }
}

std::vector<CXString>
XmlLiteWrapper::TryToGetChildNodeAttributesFromPartialXmlFile(const CXString& namespaceUri,
                                                              const win::WCHAR* elementPath) {
    std::vector<CXString> children;
    const std::vector<CXString> segments = pathSegments(elementPath);
    if (m_reader == nullptr || segments.empty()) {
        return children;
    }
    const auto wanted = static_cast<win::UINT>(segments.size());
    // How many elements of the path are open, from the root down.
    win::UINT matched = 0;
    win::XmlNodeType type = win::XmlNodeType_None;
    while (m_reader->Read(&type) == win::S_OK) {
        win::UINT depth = 0;
        m_reader->GetDepth(&depth);
        if (type == win::XmlNodeType_EndElement) {
            matched = depth < matched ? depth : matched;
            continue;
        }
        if (type != win::XmlNodeType_Element) {
            continue;
        }
        const bool empty = m_reader->IsEmptyElement() != win::FALSE;
        if (depth == wanted && matched == wanted) {
            children.push_back(describeAttributes());
        } else if (depth < wanted && depth == matched && !empty &&
                   isPathElement(segments[depth], namespaceUri)) {
            matched = depth + 1;
        }
    }
    return children;
}

bool XmlLiteWrapper::isPathElement(const CXString& expected, const CXString& namespaceUri) {
    return currentText(localNameOf).Compare(expected) == 0 &&
           currentText(namespaceOf).Compare(namespaceUri) == 0;
}

CXString XmlLiteWrapper::describeAttributes() {
    CXString text;
    for (win::HRESULT at = m_reader->MoveToFirstAttribute(); at == win::S_OK;
         at = m_reader->MoveToNextAttribute()) {
        if (!text.IsEmpty()) {
            text += u"; ";
        }
        text += currentText(qualifiedNameOf);
        text += u'=';
        text += currentText(valueOf);
    }
    m_reader->MoveToElement();
    return text;
}

CXString XmlLiteWrapper::currentText(bool (*getter)(win::IXmlReader*, const win::WCHAR**,
                                                    win::UINT*)) {
    const win::WCHAR* text = nullptr;
    win::UINT length = 0;
    if (!getter(m_reader, &text, &length) || text == nullptr) {
        return CXString();
    }
    return CXString(text, static_cast<int>(length));
}
