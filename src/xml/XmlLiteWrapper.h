// XmlLiteWrapper: a forward-only reader over an XmlLite reader, answering path
// queries as it goes. It reads only as far as the XML goes, so a document
// that is cut off, or that the reader refuses part way (a DTD, an entity
// reference, any well-formedness error), yields what was read before that
// point.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <vector>

namespace win {
struct IXmlReader;
}

class KELVO_API XmlLiteWrapper {
public:
    // The reader, its input set, is held (one reference) until destruction.
    explicit XmlLiteWrapper(win::IXmlReader* reader);
    virtual ~XmlLiteWrapper();
    XmlLiteWrapper(const XmlLiteWrapper&) = delete;
    XmlLiteWrapper& operator=(const XmlLiteWrapper&) = delete;

    // One text for each child element of the element at elementPath
    // ("/Relationships": element local names from the root, each in
    // namespaceUri), listing the child's attributes as "name=value" for the
    // first and "; name=value" for each further one, in document order.
    std::vector<CXString>
    TryToGetChildNodeAttributesFromPartialXmlFile(const CXString& namespaceUri,
                                                  const win::WCHAR* elementPath);

private:
    bool isPathElement(const CXString& expected, const CXString& namespaceUri);
    CXString describeAttributes();
    CXString currentText(bool (*getter)(win::IXmlReader*, const win::WCHAR**, win::UINT*));

    win::IXmlReader* m_reader;
};
