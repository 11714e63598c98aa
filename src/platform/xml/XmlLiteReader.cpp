#include "platform/xml/XmlLiteReader.h"

#include "platform/com/Stream.h"
#include "platform/kernel/UnicodeText.h"
#include "platform/machine/FaultInjection.h"
#include "platform/xml/LibXml2Headers.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace win {

namespace {

// Parse errors are answered through Read's result; libxml2 prints nothing.
// libxml2 reports a namespace error (an unbound prefix, a malformed qualified
// name) and goes on as though the name had no namespace; such a document is
// not namespace-well-formed, so the error ends the pass as a fatal one does.
void noteParseError(void* context, xmlErrorPtr error) {
    if (error != nullptr && error->domain == XML_FROM_NAMESPACE && error->level >= XML_ERR_ERROR) {
        *static_cast<bool*>(context) = true;
    }
}

void initialiseLibXml2Once() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Network access off; no DTD loaded or validated, no entity substituted.
// libxml2 otherwise stops at 256 nested elements; the reader's own bound
// (kMostElementDepth) takes that place.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

// The code units of the document's start, whatever its encoding form: a
// UTF-16 document (with or without its byte order mark) is read two bytes a
// unit, anything else one byte a unit, which keeps ASCII markup recognisable.
class PrologUnits {
public:
    explicit PrologUnits(const std::vector<unsigned char>& bytes) : bytes_(bytes) {
        const std::size_t n = bytes.size();
        if (n >= 2 &&
            ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == '<' && bytes[1] == 0))) {
            width_ = 2;
            littleEndian_ = true;
        } else if (n >= 2 &&
                   ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0 && bytes[1] == '<'))) {
            width_ = 2;
            littleEndian_ = false;
        }
        if (width_ == 2 && (bytes[0] == 0xFF || bytes[0] == 0xFE)) {
            at_ = 1;
        } else if (width_ == 1 && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
                   bytes[2] == 0xBF) {
            offset_ = 3;
        }
    }
    // The unit at index (from the current position), or -1 past the end.
    int peek(std::size_t index) const noexcept {
        const std::size_t byte = offset_ + (at_ + index) * width_;
        if (byte + width_ > bytes_.size()) {
            return -1;
        }
        if (width_ == 1) {
            return bytes_[byte];
        }
        return littleEndian_ ? bytes_[byte] | bytes_[byte + 1] << 8
                             : bytes_[byte] << 8 | bytes_[byte + 1];
    }
    bool startsWith(const char* text) const noexcept {
        for (std::size_t i = 0; text[i] != 0; ++i) {
            if (peek(i) != static_cast<unsigned char>(text[i])) {
                return false;
            }
        }
        return true;
    }
    void advance(std::size_t count) noexcept { at_ += count; }
    // Moves to the next unit equal to one of the two (or past the end).
    void skipTo(int first, int second) noexcept {
        for (int unit = peek(0); unit >= 0 && unit != first && unit != second; unit = peek(0)) {
            advance(1);
        }
    }
    // Moves past the first occurrence of text; false when it never comes.
    bool skipPast(const char* text) noexcept {
        while (peek(0) >= 0) {
            if (startsWith(text)) {
                advance(std::char_traits<char>::length(text));
                return true;
            }
            advance(1);
        }
        return false;
    }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t width_ = 1;
    bool littleEndian_ = true;
    std::size_t offset_ = 0;
    std::size_t at_ = 0;
};

bool isXmlSpace(int unit) {
    return unit == ' ' || unit == '\t' || unit == '\r' || unit == '\n';
}

// libxml2 keeps an element's namespace declarations apart from its other
// attributes and lists them first. The reader promises document order, so it
// takes the order from the start tag itself: this scanner walks the raw
// document forward, start tag by start tag (comments, processing
// instructions, CDATA sections and quoted values skipped), and tells for each
// attribute of a tag whether it is a namespace declaration. libxml2 has
// checked the markup before the scanner gets there.
class StartTagScanner {
public:
    explicit StartTagScanner(const std::vector<unsigned char>& bytes) : units_(bytes) {}

    // The kinds (true: namespace declaration) of the attributes of start tag
    // number ordinal (from 0); ordinals only grow from call to call.
    std::vector<bool> attributeKindsOf(std::size_t ordinal) {
        std::vector<bool> kinds;
        while (units_.peek(0) >= 0) {
            units_.skipTo('<', '<');
            if (units_.startsWith("<!--")) {
                units_.skipPast("-->");
            } else if (units_.startsWith("<![CDATA[")) {
                units_.skipPast("]]>");
            } else if (units_.startsWith("<?")) {
                units_.skipPast("?>");
            } else if (units_.startsWith("</") || units_.startsWith("<!")) {
                units_.skipPast(">");
            } else if (units_.startsWith("<")) {
                const bool wanted = passed_ == ordinal;
                ++passed_;
                readTag(wanted ? &kinds : nullptr);
                if (wanted) {
                    return kinds;
                }
            }
        }
        return kinds;
    }

private:
    void readTag(std::vector<bool>* kinds) {
        units_.advance(1);
        skipName();
        for (;;) {
            while (isXmlSpace(units_.peek(0))) {
                units_.advance(1);
            }
            const int unit = units_.peek(0);
            if (unit < 0 || unit == '>' || unit == '/') {
                units_.skipPast(">");
                return;
            }
            const bool declaration =
                units_.startsWith("xmlns") &&
                (units_.peek(5) == ':' || units_.peek(5) == '=' || isXmlSpace(units_.peek(5)));
            skipName();
            units_.skipTo('"', '\'');
            const int quote = units_.peek(0);
            if (quote < 0) {
                return;
            }
            units_.advance(1);
            units_.skipTo(quote, quote);
            units_.advance(1);
            if (kinds != nullptr) {
                kinds->push_back(declaration);
            }
        }
    }

    void skipName() {
        for (int unit = units_.peek(0);
             unit >= 0 && !isXmlSpace(unit) && unit != '=' && unit != '>' && unit != '/';
             unit = units_.peek(0)) {
            units_.advance(1);
        }
    }

    PrologUnits units_;
    std::size_t passed_ = 0;
};

// The byte order of a UTF-16 document: by its byte order mark, or, without
// one, by a first unit whose other byte is zero (text handed over as UTF-16
// units often starts with an element, which libxml2 would not recognise).
enum class Utf16Form { None, LittleEndian, BigEndian };

Utf16Form utf16FormOf(const std::vector<unsigned char>& bytes, std::size_t& skip) {
    skip = 0;
    if (bytes.size() < 2) {
        return Utf16Form::None;
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
        skip = 2;
        return Utf16Form::LittleEndian;
    }
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
        skip = 2;
        return Utf16Form::BigEndian;
    }
    if ((bytes[0] == 0) == (bytes[1] == 0)) {
        return Utf16Form::None;
    }
    return bytes[1] == 0 ? Utf16Form::LittleEndian : Utf16Form::BigEndian;
}

void appendUtf8(std::vector<unsigned char>& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<unsigned char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<unsigned char>(0xC0 | scalar >> 6));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<unsigned char>(0xE0 | scalar >> 12));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<unsigned char>(0xF0 | scalar >> 18));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar >> 12 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (scalar & 0x3F)));
    }
}

// A UTF-16 document becomes UTF-8 before libxml2 sees it: libxml2 converts
// a UTF-16 input whole before parsing any of it, so a fault anywhere would
// fail every node, while UTF-8 is parsed (and fails) chunk by chunk. An odd
// last byte is dropped; an unpaired surrogate becomes U+FFFD. False when the
// input is not UTF-16.
bool transcodeUtf16ToUtf8(std::vector<unsigned char>& bytes) {
    std::size_t at = 0;
    const Utf16Form form = utf16FormOf(bytes, at);
    if (form == Utf16Form::None) {
        return false;
    }
    const bool little = form == Utf16Form::LittleEndian;
    const auto unitAt = [&](std::size_t i) -> char32_t {
        return little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1];
    };
    std::vector<unsigned char> utf8;
    utf8.reserve(bytes.size() / 2 + bytes.size() / 8);
    for (; at + 1 < bytes.size(); at += 2) {
        char32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size() && unitAt(at + 2) >= 0xDC00 &&
            unitAt(at + 2) < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00);
            at += 2;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        appendUtf8(utf8, unit);
    }
    bytes.swap(utf8);
    return true;
}

// libxml2's UTF-8 (always well formed) as UTF-16 in holder, reusing its
// room: names and values are answered for every node, so this is the
// reader's hot path.
void decodeInto(const unsigned char* utf8, std::u16string& holder) {
    holder.clear();
    if (utf8 == nullptr) {
        return;
    }
    for (const unsigned char* at = utf8; *at != 0;) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            holder.push_back(lead);
            ++at;
            continue;
        }
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t scalar = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : lead & 0x1Fu;
        ++at;
        bool whole = extra != 0;
        for (int i = 0; i < extra; ++i, ++at) {
            if ((*at & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            scalar = scalar << 6 | (*at & 0x3Fu);
        }
        if (!whole || scalar > 0x10FFFF) {
            holder.push_back(u'\uFFFD');
        } else if (scalar >= 0x10000) {
            holder.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            holder.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            holder.push_back(static_cast<char16_t>(scalar));
        }
    }
}

XmlNodeType nodeTypeOf(int libxml2Type) {
    switch (libxml2Type) {
    case XML_READER_TYPE_ELEMENT:
        return XmlNodeType_Element;
    case XML_READER_TYPE_TEXT:
        return XmlNodeType_Text;
    case XML_READER_TYPE_CDATA:
        return XmlNodeType_CDATA;
    case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        return XmlNodeType_ProcessingInstruction;
    case XML_READER_TYPE_COMMENT:
        return XmlNodeType_Comment;
    case XML_READER_TYPE_DOCUMENT_TYPE:
        return XmlNodeType_DocumentType;
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        return XmlNodeType_Whitespace;
    case XML_READER_TYPE_END_ELEMENT:
        return XmlNodeType_EndElement;
    case XML_READER_TYPE_XML_DECLARATION:
        return XmlNodeType_XmlDeclaration;
    default:
        return XmlNodeType_None;
    }
}

} // namespace

struct XmlLiteReader::Engine {
    explicit Engine(const std::vector<unsigned char>& input) : scanner(input) {}
    xmlTextReaderPtr reader = nullptr;
    bool namespaceError = false;
    // The element nodes read so far, and the current element's attributes
    // in document order as libxml2's attribute numbers (from the scanner).
    std::size_t elementsRead = 0;
    StartTagScanner scanner;
    std::vector<int> attributeOrder;
    std::size_t attributeAt = 0;
    ~Engine() {
        if (reader != nullptr) {
            xmlFreeTextReader(reader);
        }
    }
};

XmlLiteReader::XmlLiteReader() = default;
XmlLiteReader::~XmlLiteReader() = default;

bool XmlLiteReader::PrologDeclaresDocumentType(const std::vector<unsigned char>& bytes) noexcept {
    PrologUnits units(bytes);
    // Before the root element come only white space, the XML declaration,
    // processing instructions, comments and the document type declaration.
    for (;;) {
        while (isXmlSpace(units.peek(0))) {
            units.advance(1);
        }
        if (units.startsWith("<?")) {
            if (!units.skipPast("?>")) {
                return false;
            }
        } else if (units.startsWith("<!--")) {
            if (!units.skipPast("-->")) {
                return false;
            }
        } else {
            return units.startsWith("<!");
        }
    }
}

HRESULT XmlLiteReader::SetInput(IUnknown* input) noexcept {
    ISequentialStream* stream = nullptr;
    if (input == nullptr ||
        input->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream)) != S_OK) {
        return E_INVALIDARG;
    }
    engine_.reset();
    input_.clear();
    failed_ = false;
    current_ = XmlNodeType_None;
    const HRESULT result = takeInput(*stream);
    stream->Release();
    hasInput_ = result == S_OK;
    if (!hasInput_) {
        input_.clear();
        input_.shrink_to_fit();
    }
    return result;
}

HRESULT XmlLiteReader::takeInput(ISequentialStream& stream) noexcept {
    reserveForRest(stream);
    unsigned char chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream.Read(chunk, sizeof chunk, &read);
        if (result != S_OK && result != S_FALSE) {
            return result;
        }
        // A stream that claims more than it was asked for is not believed.
        if (read > sizeof chunk) {
            return E_UNEXPECTED;
        }
        if (read == 0) {
            return S_OK;
        }
        if (read > kMostInputBytes - input_.size()) {
            return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        }
        try {
            input_.insert(input_.end(), chunk, chunk + read);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
}

// A stream that knows its size and position gets its rest read without
// regrowing; anything else grows as it is read.
void XmlLiteReader::reserveForRest(ISequentialStream& stream) noexcept {
    IStream* seekable = nullptr;
    if (stream.QueryInterface(IID_IStream, reinterpret_cast<void**>(&seekable)) != S_OK) {
        return;
    }
    STATSTG stat{};
    ULARGE_INTEGER at{};
    const LARGE_INTEGER here{};
    if (seekable->Stat(&stat, STATFLAG_NONAME) == S_OK &&
        seekable->Seek(here, STREAM_SEEK_CUR, &at) == S_OK && at.QuadPart < stat.cbSize.QuadPart &&
        stat.cbSize.QuadPart - at.QuadPart <= kMostInputBytes) {
        try {
            input_.reserve(static_cast<std::size_t>(stat.cbSize.QuadPart - at.QuadPart));
        } catch (const std::bad_alloc&) {
            // Reading grows the input instead, and says when memory runs out.
        }
    }
    seekable->Release();
}

HRESULT XmlLiteReader::SetProperty(UINT property, LONG_PTR value) noexcept {
    return property == XmlReaderProperty_DtdProcessing && value == DtdProcessing_Prohibit
               ? S_OK
               : E_INVALIDARG;
}

HRESULT XmlLiteReader::startEngine() noexcept {
    if (PrologDeclaresDocumentType(input_)) {
        return E_FAIL;
    }
    bool transcoded = false;
    try {
        transcoded = transcodeUtf16ToUtf8(input_);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    initialiseLibXml2Once();
    engine_.reset(new (std::nothrow) Engine(input_));
    if (!engine_) {
        return E_OUTOFMEMORY;
    }
    // An empty document still needs a valid address.
    static const char kNothing = 0;
    const char* bytes = input_.empty() ? &kNothing : reinterpret_cast<const char*>(input_.data());
    // The declaration of a transcoded document names an encoding it no
    // longer has.
    engine_->reader = xmlReaderForMemory(
        bytes, static_cast<int>(input_.size()), nullptr, transcoded ? "UTF-8" : nullptr,
        transcoded ? kParseOptions | XML_PARSE_IGNORE_ENC : kParseOptions);
    if (engine_->reader == nullptr) {
        return E_FAIL;
    }
    xmlTextReaderSetStructuredErrorHandler(engine_->reader, noteParseError,
                                           &engine_->namespaceError);
    return S_OK;
}

HRESULT XmlLiteReader::Read(XmlNodeType* nodeType) noexcept {
    if (!hasInput_) {
        return E_UNEXPECTED;
    }
    if (!failed_ && !engine_ && startEngine() != S_OK) {
        failed_ = true;
    }
    while (!failed_) {
        const int step = xmlTextReaderRead(engine_->reader);
        if (step == 0) {
            current_ = XmlNodeType_None;
            return S_FALSE;
        }
        const XmlNodeType type =
            step < 0 ? XmlNodeType_None : nodeTypeOf(xmlTextReaderNodeType(engine_->reader));
        // A DTD is refused wherever it shows, as is an entity reference.
        if (step < 0 || engine_->namespaceError || type == XmlNodeType_DocumentType ||
            xmlTextReaderNodeType(engine_->reader) == XML_READER_TYPE_ENTITY_REFERENCE ||
            xmlTextReaderDepth(engine_->reader) > kMostElementDepth) {
            failed_ = true;
            break;
        }
        if (type == XmlNodeType_None) {
            continue;
        }
        engine_->attributeOrder.clear();
        if (type == XmlNodeType_Element) {
            ++engine_->elementsRead;
        }
        current_ = type;
        if (nodeType != nullptr) {
            *nodeType = type;
        }
        return S_OK;
    }
    current_ = XmlNodeType_None;
    return E_FAIL;
}

HRESULT XmlLiteReader::GetNodeType(XmlNodeType* nodeType) noexcept {
    if (nodeType == nullptr) {
        return E_INVALIDARG;
    }
    *nodeType = current_;
    return S_OK;
}

HRESULT XmlLiteReader::MoveToFirstAttribute() noexcept {
    if (!engine_ || failed_ || current_ == XmlNodeType_None) {
        return S_FALSE;
    }
    return moveToAttributeAt(0);
}

HRESULT XmlLiteReader::MoveToNextAttribute() noexcept {
    if (!engine_ || failed_ || current_ == XmlNodeType_None) {
        return S_FALSE;
    }
    return moveToAttributeAt(current_ == XmlNodeType_Attribute ? engine_->attributeAt + 1 : 0);
}

HRESULT XmlLiteReader::moveToAttributeAt(std::size_t index) noexcept {
    if (current_ != XmlNodeType_Element && current_ != XmlNodeType_Attribute) {
        return S_FALSE;
    }
    if (engine_->attributeOrder.empty() && !learnAttributeOrder()) {
        return E_OUTOFMEMORY;
    }
    if (index >= engine_->attributeOrder.size()) {
        return S_FALSE;
    }
    const int moved =
        xmlTextReaderMoveToAttributeNo(engine_->reader, engine_->attributeOrder[index]);
    if (moved != 1) {
        return moved == 0 ? S_FALSE : E_FAIL;
    }
    engine_->attributeAt = index;
    current_ = XmlNodeType_Attribute;
    return S_OK;
}

bool XmlLiteReader::learnAttributeOrder() noexcept {
    Engine& engine = *engine_;
    const int count = xmlTextReaderAttributeCount(engine.reader);
    xmlNodePtr node = xmlTextReaderCurrentNode(engine.reader);
    if (node != nullptr && node->type == XML_ATTRIBUTE_NODE) {
        node = node->parent;
    }
    if (count <= 0 || node == nullptr || node->type != XML_ELEMENT_NODE) {
        return true;
    }
    try {
        // libxml2 numbers the declarations first, then the other attributes.
        int declarations = 0;
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
            ++declarations;
        }
        const std::vector<bool> kinds = engine.scanner.attributeKindsOf(engine.elementsRead - 1);
        const auto declared = std::count(kinds.begin(), kinds.end(), true);
        std::vector<int>& order = engine.attributeOrder;
        if (kinds.size() == static_cast<std::size_t>(count) && declared == declarations) {
            int nextDeclaration = 0;
            int nextAttribute = declarations;
            for (const bool declaration : kinds) {
                order.push_back(declaration ? nextDeclaration++ : nextAttribute++);
            }
        } else {
            for (int index = 0; index < count; ++index) {
                order.push_back(index);
            }
        }
    } catch (const std::bad_alloc&) {
        engine.attributeOrder.clear();
        return false;
    }
    return true;
}

HRESULT XmlLiteReader::MoveToElement() noexcept {
    if (!engine_ || failed_ || current_ != XmlNodeType_Attribute) {
        return S_FALSE;
    }
    const int moved = xmlTextReaderMoveToElement(engine_->reader);
    if (moved == 1) {
        current_ = XmlNodeType_Element;
    }
    return moved == 1 ? S_OK : (moved == 0 ? S_FALSE : E_FAIL);
}

HRESULT XmlLiteReader::answer(const unsigned char* utf8, std::u16string& holder, const WCHAR** text,
                              UINT* length) noexcept {
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    try {
        decodeInto(utf8, holder);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    *text = holder.c_str();
    if (length != nullptr) {
        *length = static_cast<UINT>(holder.size());
    }
    return S_OK;
}

HRESULT XmlLiteReader::GetQualifiedName(const WCHAR** name, UINT* length) noexcept {
    const bool named = engine_ && !failed_ && current_ != XmlNodeType_None;
    return answer(named ? xmlTextReaderConstName(engine_->reader) : nullptr, name_, name, length);
}

HRESULT XmlLiteReader::GetNamespaceUri(const WCHAR** uri, UINT* length) noexcept {
    const bool named = engine_ && !failed_ && current_ != XmlNodeType_None;
    return answer(named ? xmlTextReaderConstNamespaceUri(engine_->reader) : nullptr, namespace_,
                  uri, length);
}

HRESULT XmlLiteReader::GetLocalName(const WCHAR** name, UINT* length) noexcept {
    const bool named = engine_ && !failed_ && current_ != XmlNodeType_None;
    return answer(named ? xmlTextReaderConstLocalName(engine_->reader) : nullptr, localName_, name,
                  length);
}

HRESULT XmlLiteReader::GetPrefix(const WCHAR** prefix, UINT* length) noexcept {
    const bool named = engine_ && !failed_ && current_ != XmlNodeType_None;
    return answer(named ? xmlTextReaderConstPrefix(engine_->reader) : nullptr, prefix_, prefix,
                  length);
}

HRESULT XmlLiteReader::GetValue(const WCHAR** value, UINT* length) noexcept {
    const bool valued = engine_ && !failed_ && current_ != XmlNodeType_None;
    return answer(valued ? xmlTextReaderConstValue(engine_->reader) : nullptr, value_, value,
                  length);
}

HRESULT XmlLiteReader::GetDepth(UINT* depth) noexcept {
    if (depth == nullptr) {
        return E_INVALIDARG;
    }
    const int level = engine_ && !failed_ ? xmlTextReaderDepth(engine_->reader) : 0;
    *depth = level < 0 ? 0 : static_cast<UINT>(level);
    return S_OK;
}

BOOL XmlLiteReader::IsEmptyElement() noexcept {
    return engine_ && !failed_ && current_ == XmlNodeType_Element &&
                   xmlTextReaderIsEmptyElement(engine_->reader) == 1
               ? TRUE
               : FALSE;
}

HRESULT CreateXmlReader(REFIID iid, void** reader, void* /*malloc*/) noexcept {
    if (reader == nullptr) {
        return E_POINTER;
    }
    *reader = nullptr;
    if (iid != IID_IXmlReader && iid != IID_IUnknown) {
        return E_NOINTERFACE;
    }
    if (const DWORD error = machine::takeInjectedFailure(machine::FaultPoint::CreateXmlReader);
        error != 0) {
        return HRESULT_FROM_WIN32(error);
    }
    XmlLiteReader* created = new (std::nothrow) XmlLiteReader();
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    *reader = static_cast<IXmlReader*>(created);
    return S_OK;
}

} // namespace win
