/*
 * Turns a file, a buffer or a string into a stream, sets an XML reader on it and walks it from the
 * start for each pass. Every load runs Uninitialize, then creates the stream, then calls
 * LoadAsReadOnly_Impl, the one place that sets m_ready to true. Both kinds of pass rewind first,
 * so they can be repeated in any order on one load. Both track their position in a PassState: a
 * non-empty start tag lengthens the path and an end tag shortens it. A query run tests text
 * against that path, while the attribute pass compares the path with the parent's.
 */
#include "xml/XmlLiteWrapper.h"

#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/shell/ShellStreams.h"
#include "platform/xml/XmlLite.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace {

// Only the space character counts as blank here; a tab or line break makes the text non-blank.
// Empty text gives true.
bool isEmptyOrSpaces(const CXString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] != u' ') {
            return false;
        }
    }
    return true;
}

std::u16string_view viewOf(const CXString& text) {
    return {static_cast<const win::WCHAR*>(text), static_cast<std::size_t>(text.GetLength())};
}

// One of the reader's name or value getters into holder; false when it fails.
using TextGetter = win::HRESULT (win::IXmlReader::*)(const win::WCHAR**, win::UINT*);

// Copies the text, because the reader's pointer is good only until the reader moves on. A null
// pointer with S_OK becomes empty text and still counts as success.
bool readText(win::IXmlReader& reader, TextGetter getter, std::u16string& holder) {
    const win::WCHAR* text = nullptr;
    win::UINT length = 0;
    if ((reader.*getter)(&text, &length) != win::S_OK) {
        return false;
    }
    holder.assign(text == nullptr ? u"" : text, text == nullptr ? 0 : length);
    return true;
}

CXString textOf(const std::u16string& text) {
    return CXString(text.data(), static_cast<int>(text.size()));
}

} // namespace

XmlLiteWrapper::~XmlLiteWrapper() {
    Uninitialize();
}

// Pointers are nulled after release, so a repeated call, such as Unload followed by the
// destructor, releases nothing twice.
void XmlLiteWrapper::Uninitialize() {
    if (m_reader != nullptr) {
        m_reader->Release();
        m_reader = nullptr;
    }
    if (m_stream != nullptr) {
        m_stream->Release();
        m_stream = nullptr;
    }
    m_queries.clear();
    m_ready = false;
}

win::HRESULT XmlLiteWrapper::LoadXmlFileAsReadOnly(CXString path) {
    // Runs before the input is checked, so even a rejected load drops the previous document and
    // its queries.
    Uninitialize();
    if (isEmptyOrSpaces(path)) {
        return win::E_INVALIDARG;
    }
    const win::HRESULT opened = win::SHCreateStreamOnFileW(path, win::STGM_READ, &m_stream);
    if (opened != win::S_OK) {
        m_stream = nullptr;
        return opened;
    }
    return LoadAsReadOnly_Impl();
}

win::HRESULT XmlLiteWrapper::LoadByteBufferAsReadOnly(const ByteBuffer& document) {
    Uninitialize();
    if (document.empty()) {
        return win::E_INVALIDARG;
    }
    if (document.data() == nullptr) {
        return win::E_FAIL;
    }
    // The bytes are copied into the stream's own block, so the buffer need not outlive this call.
    const win::HRESULT made = loadUnits(document.data(), document.size());
    return made != win::S_OK ? made : LoadAsReadOnly_Impl();
}

win::HRESULT XmlLiteWrapper::LoadXmlStringAsReadOnly(CXString document) {
    Uninitialize();
    if (isEmptyOrSpaces(document)) {
        return win::E_INVALIDARG;
    }
    // For <?xml version="1.0"?><a/> the mark is found at index 19, and Mid(21) leaves <a/>. The
    // parameter is a copy, so the caller's text stays whole.
    if (const int declarationEnd = document.Find(u"?>"); declarationEnd >= 0) {
        document = document.Mid(declarationEnd + 2);
    }
    document.TrimLeft();
    const win::HRESULT made =
        loadUnits(static_cast<const win::WCHAR*>(document),
                  static_cast<std::size_t>(document.GetLength()) * sizeof(win::WCHAR));
    return made != win::S_OK ? made : LoadAsReadOnly_Impl();
}

// The bytes go into a fixed global block that the stream frees when released.
win::HRESULT XmlLiteWrapper::loadUnits(const void* bytes, std::size_t size) {
    const win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, size);
    if (memory == nullptr) {
        return win::E_FAIL;
    }
    void* address = win::GlobalLock(memory);
    if (address == nullptr) {
        win::GlobalFree(memory);
        return win::E_FAIL;
    }
    // The size is 0 when nothing but white space follows the declaration.
    if (size != 0) {
        std::memcpy(address, bytes, size);
    }
    win::GlobalUnlock(memory);
    // TRUE hands the block to the stream, but only if the call succeeds; on failure it still
    // belongs to this method and is freed below.
    const win::HRESULT made = win::CreateStreamOnHGlobal(memory, win::TRUE, &m_stream);
    if (made != win::S_OK) {
        m_stream = nullptr;
        win::GlobalFree(memory);
        return made;
    }
    const win::LARGE_INTEGER start{};
    // If the seek fails, m_stream stays set but the caller skips LoadAsReadOnly_Impl, so the
    // object is not ready and the next Uninitialize releases the stream.
    return m_stream->Seek(start, win::STREAM_SEEK_SET, nullptr);
}

win::HRESULT XmlLiteWrapper::LoadAsReadOnly_Impl() {
    if (m_stream == nullptr) {
        return win::E_INVALIDARG;
    }
    if (m_reader == nullptr) {
        const win::HRESULT created =
            win::CreateXmlReader(win::IID_IXmlReader, reinterpret_cast<void**>(&m_reader), nullptr);
        if (created != win::S_OK) {
            m_reader = nullptr;
            return created;
        }
    }
    // With DTDs prohibited, loading still succeeds for a document that has one; the refusal comes
    // from Read during a pass.
    win::HRESULT result =
        m_reader->SetProperty(win::XmlReaderProperty_DtdProcessing, win::DtdProcessing_Prohibit);
    if (result == win::S_OK) {
        result = m_reader->SetInput(m_stream);
    }
    // On failure the reader and stream are kept, unused, until the next Uninitialize.
    m_ready = result == win::S_OK;
    return result;
}

bool XmlLiteWrapper::AttachQuery(Query* query) {
    if (query == nullptr) {
        return false;
    }
    m_queries.push_back(query);
    return true;
}

// Both steps are needed: SetInput resets the reader but reads on from wherever the stream stands.
// Neither pointer is checked, so callers test m_ready first.
bool XmlLiteWrapper::rewind() {
    const win::LARGE_INTEGER start{};
    return m_stream->Seek(start, win::STREAM_SEEK_SET, nullptr) == win::S_OK &&
           m_reader->SetInput(m_stream) == win::S_OK;
}

bool XmlLiteWrapper::RunAttachedQueries() {
    if (!m_ready || m_queries.empty() || !rewind()) {
        return false;
    }
    PassState state;
    win::HRESULT last = win::S_OK;
    win::XmlNodeType type = win::XmlNodeType_None;
    // Read gives S_OK for each node and S_FALSE at the end of the input; other results are
    // failures, which the final comparison turns into false.
    while ((last = m_reader->Read(&type)) == win::S_OK) {
        bool going = true;
        switch (type) {
        case win::XmlNodeType_Element:
            // The reader reports no end tag for an element written as <a/>, so entering it would
            // leave its name on the path for good. Such an element has no text and so never yields
            // a match.
            going = m_reader->IsEmptyElement() != win::FALSE || enterElement(state);
            break;
        case win::XmlNodeType_Text:
        case win::XmlNodeType_CDATA:
            going = collectText(state);
            break;
        case win::XmlNodeType_EndElement:
            removeLastElement(state.path);
            break;
        default:
            break;
        }
        if (!going) {
            return false;
        }
    }
    return last == win::S_FALSE;
}

bool XmlLiteWrapper::enterElement(PassState& state) {
    std::u16string name;
    std::u16string namespaceUri;
    std::u16string prefix;
    // All three texts are read before state is touched, so a failure leaves the path as it was.
    if (!readText(*m_reader, &win::IXmlReader::GetLocalName, name) ||
        !readText(*m_reader, &win::IXmlReader::GetNamespaceUri, namespaceUri) ||
        !readText(*m_reader, &win::IXmlReader::GetPrefix, prefix)) {
        return false;
    }
    state.path += u'/';
    state.path += name;
    // The old text object is kept when nothing changed, so successive matches can go on using it.
    if (viewOf(state.namespaceUri) != namespaceUri) {
        state.namespaceUri = textOf(namespaceUri);
    }
    if (viewOf(state.prefix) != prefix) {
        state.prefix = textOf(prefix);
    }
    return true;
}

// Called once per text or CDATA node, so an element holding x followed by a CDATA section y gives
// a query two matches, not one joined value. A query attached twice gets each match twice.
bool XmlLiteWrapper::collectText(const PassState& state) {
    std::u16string value;
    bool valueRead = false;
    CXString fullPath;
    for (Query* query : m_queries) {
        if (!query->m_namespaceUri.IsEmpty() &&
            viewOf(query->m_namespaceUri) != viewOf(state.namespaceUri)) {
            continue;
        }
        if (!pathsMatch(state.path, viewOf(query->m_path))) {
            continue;
        }
        // The value is fetched at the first matching query and reused for the rest; text that no
        // query wants is never copied.
        if (!valueRead) {
            if (!readText(*m_reader, &win::IXmlReader::GetValue, value)) {
                return false;
            }
            valueRead = true;
        }
        if (fullPath.IsEmpty()) {
            // A query mostly matches one path over and over: its last match
            // lends the path text (shared, not copied).
            std::vector<Element>& matches = query->m_matches;
            fullPath = !matches.empty() && viewOf(matches.back().m_fullPath) == state.path
                           ? matches.back().m_fullPath
                           : textOf(state.path);
        }
        query->m_matches.emplace_back(state.namespaceUri, state.prefix, textOf(value), fullPath);
    }
    return true;
}

std::vector<CXString>
XmlLiteWrapper::TryToGetChildNodeAttributesFromPartialXmlFile(const win::WCHAR* parentPath) {
    // An empty namespace URI switches the namespace test off.
    return TryToGetChildNodeAttributesFromPartialXmlFile(CXString(), parentPath);
}

std::vector<CXString>
XmlLiteWrapper::TryToGetChildNodeAttributesFromPartialXmlFile(const CXString& namespaceUri,
                                                              const win::WCHAR* parentPath) {
    std::vector<CXString> children;
    if (!m_ready || !rewind()) {
        return children;
    }
    // A null or empty parent equals the starting path, so in that case no element is ever entered.
    const std::u16string_view parent = parentPath == nullptr ? u"" : parentPath;
    PassState state;
    win::XmlNodeType type = win::XmlNodeType_None;
    // A failure ends the loop just as the end of the document does, and what was collected so far
    // is returned.
    while (m_reader->Read(&type) == win::S_OK) {
        if (type == win::XmlNodeType_EndElement) {
            removeLastElement(state.path);
        } else if (type != win::XmlNodeType_Element) {
            continue;
        } else if (state.path != parent) {
            if (m_reader->IsEmptyElement() == win::FALSE && !enterElement(state)) {
                break;
            }
        } else if (namespaceUri.IsEmpty() || viewOf(namespaceUri) == viewOf(state.namespaceUri)) {
            if (CXString text = describeAttributes(); !text.IsEmpty()) {
                children.push_back(std::move(text));
            }
        }
    }
    return children;
}

CXString XmlLiteWrapper::describeAttributes() {
    CXString text;
    std::u16string name;
    std::u16string value;
    for (win::HRESULT at = m_reader->MoveToFirstAttribute(); at == win::S_OK;
         at = m_reader->MoveToNextAttribute()) {
        if (!readText(*m_reader, &win::IXmlReader::GetLocalName, name) ||
            !readText(*m_reader, &win::IXmlReader::GetValue, value)) {
            // Skips just this attribute; the loop still moves on to the next one.
            continue;
        }
        if (!text.IsEmpty()) {
            text += u"; ";
        }
        text += textOf(name);
        text += u'=';
        text += textOf(value);
    }
    // Puts the reader back on the element, where the caller had it.
    m_reader->MoveToElement();
    return text;
}

// Null and empty text are equal; otherwise the comparison is exact, including case.
bool XmlLiteWrapper::StringsMatch(const win::WCHAR* first, const win::WCHAR* second) {
    return std::u16string_view(first == nullptr ? u"" : first) ==
           std::u16string_view(second == nullptr ? u"" : second);
}

void XmlLiteWrapper::RemoveLastElementFromPath(CXString& path) {
    const int slash = path.ReverseFind(u'/');
    if (slash >= 2) {
        path = path.Left(slash);
    }
}

void XmlLiteWrapper::removeLastElement(std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    // Index 2 is the earliest place for a second slash: /A/B is cut to /A, while /A, with its
    // slash at 0, stays.
    if (slash != std::u16string::npos && slash >= 2) {
        path.resize(slash);
    }
}

bool XmlLiteWrapper::PathsMatch(CXString currentPath, CXString queryPath) {
    return pathsMatch(viewOf(currentPath), viewOf(queryPath));
}

// Two absolute paths must be equal. Otherwise units are compared backwards until either path is
// down to index 0, and running out counts as a match. For /Root/Item and Item, the pairs at
// indexes 9 and 3, 8 and 2, and 7 and 1 agree, then j is 1 and the result is true.
bool XmlLiteWrapper::pathsMatch(std::u16string_view current, std::u16string_view query) {
    if (current.starts_with(u'/') && query.starts_with(u'/')) {
        return current == query;
    }
    // From the ends; index 0 of either path takes no part.
    std::size_t i = current.size();
    std::size_t j = query.size();
    while (i > 1 && j > 1) {
        if (current[--i] != query[--j]) {
            return false;
        }
    }
    return true;
}
