// XmlLiteWrapper: a forward-only reader over the platform's XmlLite reader
// that answers path queries in one pass. The caller loads a document (a
// file, bytes or text), attaches Query objects naming element paths
// ("/Root/Item/Name": local names from the document element, prefixes take
// no part), runs the pass, and reads from each query the text of every
// element that matched. No tree is kept, so a large document costs one pass
// and no more memory than the matches.
//
// A document that breaks off or that the reader refuses part way (a DTD, an
// entity reference, any well-formedness error) ends the pass at that point,
// keeping what was found before it: a partial file still answers. Nothing
// here raises; loads report through their HRESULT.
//
// Every load first unloads, which detaches the queries: attach after the
// load. Queries are not owned; they must outlive the passes they take part
// in, and their matches accumulate over passes.
//
// The attribute collection lists the attributes of each direct child of a
// parent path. A direct child is never entered: the path is not extended for
// it, so the child elements of a child that has content count as further
// children of the parent path, and that child's end tag shortens the path
// (which stays put at a one-element path). Callers give documents whose
// children are empty elements (relationship parts).
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <string>
#include <string_view>
#include <vector>

class ByteBuffer;

namespace win {
struct IStream;
struct IXmlReader;
} // namespace win

class KELVO_API XmlLiteWrapper {
public:
    // Namespace URI, prefix and value of something read.
    class KELVO_API Node {
    public:
        Node() = default;
        Node(CXString namespaceUri, CXString prefix, CXString value);
        Node(const Node&) = default;
        Node& operator=(const Node&) = default;
        Node(Node&&) noexcept = default;
        Node& operator=(Node&&) noexcept = default;
        virtual ~Node();
        CXString GetNamespaceUri() const { return m_namespaceUri; }
        CXString GetPrefix() const { return m_prefix; }
        CXString GetValue() const { return m_value; }

    private:
        CXString m_namespaceUri;
        CXString m_prefix;
        CXString m_value;
    };

    class KELVO_API Attribute : public Node {
    public:
        using Node::Node;
        Attribute() = default;
        Attribute(const Attribute&) = default;
        Attribute& operator=(const Attribute&) = default;
        Attribute(Attribute&&) noexcept = default;
        Attribute& operator=(Attribute&&) noexcept = default;
        ~Attribute() override;
    };

    // One matched element: its text, its full path and its attributes.
    class KELVO_API Element : public Node {
    public:
        Element() = default;
        Element(CXString namespaceUri, CXString prefix, CXString value, CXString fullPath);
        Element(const Element&) = default;
        Element& operator=(const Element&) = default;
        Element(Element&&) noexcept = default;
        Element& operator=(Element&&) noexcept = default;
        ~Element() override;
        CXString GetElementFullPath() const { return m_fullPath; }
        // The text after the last "/" of the full path; empty without one.
        CXString GetElementName() const;
        const std::vector<Attribute>& GetAttributes() const { return m_attributes; }

    private:
        friend class XmlLiteWrapper;
        std::vector<Attribute> m_attributes;
        CXString m_fullPath;
    };

    // The matches of a query. Indexes count from 0; an index out of range
    // gives an empty text or element, or false from the Try forms with the
    // output untouched.
    class KELVO_API Result {
    public:
        Result() = default;
        Result(const Result&) = default;
        Result& operator=(const Result&) = default;
        Result(Result&&) noexcept = default;
        Result& operator=(Result&&) noexcept = default;
        virtual ~Result();
        int GetElementCount() const { return static_cast<int>(m_matches.size()); }
        bool IsIndexInRange(int index) const { return index >= 0 && index < GetElementCount(); }
        // The first match's value, empty when there is none; neither checks
        // that there is only one.
        CXString GetAtMostOne() const { return Get(0); }
        CXString GetExactlyOne() const { return Get(0); }
        CXString Get(int index) const;
        CXString TryGet(int index) const { return Get(index); }
        bool TryGet(CXString& value, int index) const;
        Element GetDetails(int index) const;
        bool TryGetDetails(Element& out, int index) const;

    protected:
        void Reset() { m_matches.clear(); }

    private:
        friend class XmlLiteWrapper;
        std::vector<Element> m_matches;
    };

    // A path to match, absolute ("/Root/A") or relative ("A", matched
    // against the end of the current path), and optionally the namespace URI
    // the matching element must be in. A null text counts as empty.
    class KELVO_API Query : public Result {
    public:
        Query() = default;
        explicit Query(const win::WCHAR* path);
        Query(const win::WCHAR* namespaceUri, const win::WCHAR* path);
        Query(const Query&) = default;
        Query& operator=(const Query&) = default;
        Query(Query&&) noexcept = default;
        Query& operator=(Query&&) noexcept = default;
        ~Query() override;
        void SetQueryPath(const CXString& path) { m_path = path; }
        CXString GetQueryPath() const { return m_path; }
        void SetQueryNamespaceUri(const CXString& namespaceUri) { m_namespaceUri = namespaceUri; }
        CXString GetQueryNamespaceUri() const { return m_namespaceUri; }

    private:
        friend class XmlLiteWrapper;
        CXString m_path;
        CXString m_namespaceUri;
    };

    XmlLiteWrapper() = default;
    virtual ~XmlLiteWrapper();
    XmlLiteWrapper(const XmlLiteWrapper&) = delete;
    XmlLiteWrapper& operator=(const XmlLiteWrapper&) = delete;

    virtual void Dump(DumpArgs /*arguments*/) const noexcept {}

    // Each: E_INVALIDARG for an empty or all-blank input; E_FAIL for memory
    // that cannot be had (and for a buffer without data); otherwise the
    // HRESULT of the failing platform call. The object is ready only on S_OK.
    win::HRESULT LoadXmlFileAsReadOnly(CXString path);
    win::HRESULT LoadByteBufferAsReadOnly(const ByteBuffer& document);
    // The text up to and including its first "?>" is dropped (an XML
    // declaration names an encoding the UTF-16 units no longer have), then
    // leading white space.
    win::HRESULT LoadXmlStringAsReadOnly(CXString document);
    void Unload() { Uninitialize(); }
    bool IsParserReady() const { return m_ready; }

    // False for null; the same query may be attached twice.
    bool AttachQuery(Query* query);
    void DetachAllQueries() { m_queries.clear(); }
    // One pass over the document from its start; false when not ready, when
    // no query is attached, or when the document failed part way (the
    // matches before the failure are kept).
    bool RunAttachedQueries();

    // "name=value; name=value" for each direct child of parentPath that has
    // attributes, in document order, as far as the document goes. With a
    // namespace URI, only when the parent element is in it.
    std::vector<CXString>
    TryToGetChildNodeAttributesFromPartialXmlFile(const CXString& namespaceUri,
                                                  const win::WCHAR* parentPath);
    std::vector<CXString>
    TryToGetChildNodeAttributesFromPartialXmlFile(const win::WCHAR* parentPath);

protected:
    win::HRESULT LoadAsReadOnly_Impl();
    void Uninitialize();
    static bool StringsMatch(const win::WCHAR* first, const win::WCHAR* second);
    // Cuts the path before its last "/" when that stands at index 2 or later.
    static void RemoveLastElementFromPath(CXString& path);
    // Absolute paths match when equal; a relative query path is compared
    // with the end of the current path, never at index 0 of either.
    static bool PathsMatch(CXString currentPath, CXString queryPath);

private:
    // The state of a pass: where the reader is and what the latest
    // non-empty element start was in.
    struct PassState {
        std::u16string path;
        CXString namespaceUri;
        CXString prefix;
    };

    win::HRESULT loadUnits(const void* bytes, std::size_t size);
    bool rewind();
    // False when the reader failed on the element.
    bool enterElement(PassState& state);
    bool collectText(const PassState& state);
    CXString describeAttributes();
    static void removeLastElement(std::u16string& path);
    static bool pathsMatch(std::u16string_view current, std::u16string_view query);

    win::IStream* m_stream = nullptr;
    win::IXmlReader* m_reader = nullptr;
    std::vector<Query*> m_queries;
    bool m_ready = false;
};
