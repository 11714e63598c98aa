/*
 * Turns SAX, lexical, DTD and declaration events into XML text, appended as UTF-8 to one buffer,
 * text_. The handlers that write do so inside event(), which turns exceptions into an HRESULT and
 * passes a large buffer on to writeHeld(); that sends it to the output stream, or leaves it for
 * get_output when there is none. A start tag is left unclosed until the next event shows whether
 * the element is empty, so content handlers call closeStartTag() or beforeMarkup() before they
 * append. The stack open_ holds the unfinished elements and decides indentation and end-tag names.
 * startDocument resets this state and must come before the other events of a document, and
 * endDocument delivers what is still held.
 */
#include "platform/xml/MxXmlWriter.h"

#include "platform/kernel/UnicodeText.h"
#include "platform/xml/LibxmlDomErrors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace win::xml {
namespace {

// Held text goes to the stream once it reaches this size, and at the end.
constexpr std::size_t kWriteThreshold = 64 * 1024;

// A null pointer or a length of zero or less gives an empty view. Without the length check, a
// negative count would become a huge size_t in the cast.
std::u16string_view view(const WCHAR* text, int length) noexcept {
    return text == nullptr || length <= 0 ? std::u16string_view()
                                          : std::u16string_view(text, std::size_t(length));
}

std::string utf8(const WCHAR* text, int length) {
    return UnicodeText::toUtf8(view(text, length));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

bool isUtf16(std::string_view encoding) noexcept {
    return equalsIgnoringAsciiCase(encoding, "UTF-16");
}

} // namespace

// The cast picks one of several IUnknown bases. It is the same one QueryInterface answers for
// IID_IUnknown, so both pointers compare equal as the object's identity.
IUnknown* MxXmlWriter::create() {
    return static_cast<IMXWriter*>(new MxXmlWriter());
}

HRESULT MxXmlWriter::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // IUnknown and IDispatch must be reached through IMXWriter each time: the handler interfaces
    // each bring their own IUnknown base, and COM compares objects by a single IUnknown pointer.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IMXWriter) {
        *object = static_cast<IMXWriter*>(this);
    } else if (iid == IID_ISAXContentHandler) {
        *object = static_cast<ISAXContentHandler*>(this);
    } else if (iid == IID_ISAXLexicalHandler) {
        *object = static_cast<ISAXLexicalHandler*>(this);
    } else if (iid == IID_ISAXDeclHandler) {
        *object = static_cast<ISAXDeclHandler*>(this);
    } else if (iid == IID_ISAXDTDHandler) {
        *object = static_cast<ISAXDTDHandler*>(this);
    } else if (iid == IID_ISAXErrorHandler) {
        *object = static_cast<ISAXErrorHandler*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG MxXmlWriter::AddRef() noexcept {
    return references_.fetch_add(1) + 1;
}

ULONG MxXmlWriter::Release() noexcept {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT MxXmlWriter::put_output(VARIANT destination) noexcept {
    // An empty variant detaches the stream, and later text is kept for get_output. The held text
    // is not touched here.
    if (destination.vt == VT_EMPTY) {
        output_.reset();
        return S_OK;
    }
    if ((destination.vt != VT_UNKNOWN && destination.vt != VT_DISPATCH) ||
        destination.punkVal == nullptr) {
        return E_INVALIDARG;
    }
    // The stream is fetched into a local first, so a destination without ISequentialStream leaves
    // the present output and the held text as they were.
    ComPtr<ISequentialStream> stream;
    if (FAILED(destination.punkVal->QueryInterface(IID_ISequentialStream, stream.putVoid()))) {
        return E_INVALIDARG;
    }
    output_ = std::move(stream);
    // Text held so far belonged to the former output and is dropped; a caller who wants it must
    // call flush, or get_output if there is no stream, before switching.
    text_.clear();
    return S_OK;
}

HRESULT MxXmlWriter::get_output(VARIANT* destination) noexcept {
    if (destination == nullptr) {
        return E_POINTER;
    }
    VariantInit(destination);
    if (output_) {
        // The caller gets its own reference to the stream and has to release it.
        destination->vt = VT_UNKNOWN;
        destination->punkVal = output_.get();
        output_->AddRef();
        return S_OK;
    }
    try {
        const std::u16string text = UnicodeText::toUtf16(text_);
        destination->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (destination->bstrVal == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The type is set only once the string exists. Until then the variant stays VT_EMPTY from
    // VariantInit, so clearing it after a failure frees nothing.
    destination->vt = VT_BSTR;
    return S_OK;
}

HRESULT MxXmlWriter::put_encoding(BSTR encoding) noexcept {
    try {
        // The length comes from the BSTR itself. A null BSTR counts as length 0, gives an empty
        // name and is refused like any other unknown encoding.
        const std::string name = utf8(encoding, static_cast<int>(SysStringLen(encoding)));
        if (!equalsIgnoringAsciiCase(name, "UTF-8") && !isUtf16(name)) {
            return domFailure(E_INVALIDARG, u"The writer writes UTF-8 and UTF-16 only.");
        }
        // The name is kept in the caller's spelling, because startDocument copies it into the XML
        // declaration: "utf-8" appears there in lower case. writeHeld reads it too, to choose the
        // bytes for the stream.
        encoding_ = name;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Read only by startDocument, when it writes the declaration, so a change made later waits for the
// next document. With omitXMLDeclaration set it has no effect.
HRESULT MxXmlWriter::put_standalone(VARIANT_BOOL standalone) noexcept {
    standalone_ = standalone != VARIANT_FALSE;
    return S_OK;
}

HRESULT MxXmlWriter::put_omitXMLDeclaration(VARIANT_BOOL omit) noexcept {
    omitDeclaration_ = omit != VARIANT_FALSE;
    return S_OK;
}

HRESULT MxXmlWriter::put_indent(VARIANT_BOOL indent) noexcept {
    indent_ = indent != VARIANT_FALSE;
    return S_OK;
}

HRESULT MxXmlWriter::flush() noexcept {
    return writeHeld();
}

// A stream gets the text in the writer's encoding; UTF-16 goes little-endian
// after a byte-order mark, which only the first write carries.
HRESULT MxXmlWriter::writeHeld() noexcept {
    // Without a stream this succeeds and keeps the text, which is what lets endDocument and event
    // call it unconditionally.
    if (!output_ || text_.empty()) {
        return S_OK;
    }
    try {
        std::string bytes;
        const std::string* out = &text_;
        if (isUtf16(encoding_)) {
            const std::u16string wide = UnicodeText::toUtf16(text_);
            if (!wroteAnything_) {
                bytes.assign("\xFF\xFE");
            }
            // Each unit is split by hand, low byte first, so the result does not depend on the
            // byte order of the machine: U+20AC goes out as AC 20.
            for (const char16_t unit : wide) {
                bytes.push_back(static_cast<char>(unit & 0xFF));
                bytes.push_back(static_cast<char>(unit >> 8));
            }
            out = &bytes;
        }
        ULONG written = 0;
        const HRESULT result =
            output_->Write(out->data(), static_cast<ULONG>(out->size()), &written);
        if (FAILED(result)) {
            return result;
        }
        // A stream may report success and still take fewer bytes than offered; that counts as a
        // failure here, and text_ is not cleared.
        if (written != out->size()) {
            return STG_E_MEDIUMFULL;
        }
        wroteAnything_ = true;
        text_.clear();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Runs one handler's appends. The handlers are noexcept, so an exception leaving build would end
// the process; here it becomes E_OUTOFMEMORY. Text appended before the exception stays in the
// buffer.
template <class Build>
HRESULT MxXmlWriter::event(Build build) noexcept {
    try {
        build();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Checked after the whole event, so one long event can carry the buffer past the threshold. A
    // write may fall between a start tag and its '>'; startTagOpen_ survives it, and the '>'
    // simply opens the next chunk.
    if (text_.size() >= kWriteThreshold) {
        return writeHeld();
    }
    return S_OK;
}

// Tells whether the innermost open element has whitespace that matters, in which case no line
// breaks may be added inside it. Outside the root element this is false.
bool MxXmlWriter::keepingText() const noexcept {
    return !open_.empty() && open_.back().keepsText;
}

void MxXmlWriter::closeStartTag() {
    if (startTagOpen_) {
        text_ += '>';
        startTagOpen_ = false;
    }
}

// Starts a new line with one tab per level, if indenting is on and the place allows it.
void MxXmlWriter::breakLine(std::size_t depth) {
    // The last test keeps a document without an XML declaration from starting with a blank line.
    // An empty buffer alone does not prove that, since a write may just have emptied it; hence
    // wroteAnything_.
    if (!indent_ || keepingText() || (text_.empty() && !wroteAnything_)) {
        return;
    }
    text_ += "\r\n";
    text_.append(depth, '\t');
}

// Prepares for a child element, comment, processing instruction or DOCTYPE. The parent's tag must
// be closed first, or the line break would land inside it. The depth is the number of open
// elements: 0 at the top level, 1 for a child of the root.
void MxXmlWriter::beforeMarkup() {
    closeStartTag();
    if (!open_.empty()) {
        open_.back().holdsMarkup = true;
    }
    breakLine(open_.size());
}

void MxXmlWriter::appendText(const WCHAR* chars, int length) {
    const std::string text = utf8(chars, length);
    if (inCdata_) {
        std::size_t from = 0;
        // A "]]>" in the data would end the section early, so it is split over two sections. For
        // "a]]>b" the match is at 1: "a]]" is written, the section is closed and reopened, and the
        // search goes on at 3 with ">b". The result is "a]]]]><![CDATA[>b".
        for (std::size_t end; (end = text.find("]]>", from)) != std::string::npos; from = end + 2) {
            text_.append(text, from, end + 2 - from);
            text_ += "]]><![CDATA[";
        }
        text_.append(text, from, std::string::npos);
        return;
    }
    // Going byte by byte is sound in UTF-8, since the bytes of a multi-byte character are all 0x80
    // or above and cannot match these cases. Escaping '>' keeps "]]>" out of plain text, and a
    // carriage return needs a reference because parsers turn a raw one into a line feed.
    for (const char c : text) {
        switch (c) {
        case '&':
            text_ += "&amp;";
            break;
        case '<':
            text_ += "&lt;";
            break;
        case '>':
            text_ += "&gt;";
            break;
        case '\r':
            text_ += "&#13;";
            break;
        default:
            text_ += c;
        }
    }
}

void MxXmlWriter::appendAttributeValue(std::u16string_view value) {
    for (const char c : UnicodeText::toUtf8(value)) {
        switch (c) {
        case '&':
            text_ += "&amp;";
            break;
        case '<':
            text_ += "&lt;";
            break;
        case '>':
            text_ += "&gt;";
            break;
        case '"':
            text_ += "&quot;";
            break;
        // Tab, line feed and carriage return are written as references because a parser normalizes
        // the raw characters in an attribute value to spaces, and the value would not survive a
        // round trip.
        case '\t':
            text_ += "&#9;";
            break;
        case '\n':
            text_ += "&#10;";
            break;
        case '\r':
            text_ += "&#13;";
            break;
        default:
            text_ += c;
        }
    }
}

// A literal holds either quote, not both: the one it does not hold.
void MxXmlWriter::appendQuotedLiteral(const WCHAR* text, int length) {
    const std::string literal = utf8(text, length);
    const char quote = literal.find('"') == std::string::npos ? '"' : '\'';
    text_ += quote;
    text_ += literal;
    text_ += quote;
}

void MxXmlWriter::appendExternalId(const WCHAR* publicId, int publicIdLength, const WCHAR* systemId,
                                   int systemIdLength) {
    // After PUBLIC the system identifier follows without a keyword of its own, and it may be
    // absent, as a notation allows. With both identifiers empty nothing is written, not even a
    // space.
    if (!view(publicId, publicIdLength).empty()) {
        text_ += " PUBLIC ";
        appendQuotedLiteral(publicId, publicIdLength);
        if (!view(systemId, systemIdLength).empty()) {
            text_ += ' ';
            appendQuotedLiteral(systemId, systemIdLength);
        }
    } else if (!view(systemId, systemIdLength).empty()) {
        text_ += " SYSTEM ";
        appendQuotedLiteral(systemId, systemIdLength);
    }
}

// Ends a DTD line. The break is written whatever indent_ says, so the internal subset has one
// declaration per line even in unindented output.
void MxXmlWriter::appendDeclarationLine(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
}

HRESULT MxXmlWriter::putDocumentLocator(ISAXLocator*) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::startDocument() noexcept {
    return event([&] {
        // Without a stream, get_output should answer the new document alone. With one, text still
        // held is left to be written ahead of the new document.
        if (!output_) {
            text_.clear();
        }
        // Makes the next UTF-16 write start with a byte-order mark again, and lets breakLine
        // recognize the start of the document.
        wroteAnything_ = false;
        startTagOpen_ = inCdata_ = inDtd_ = false;
        open_.clear();
        if (!omitDeclaration_) {
            text_ += "<?xml version=\"1.0\" encoding=\"";
            text_ += encoding_;
            text_ += standalone_ ? "\" standalone=\"yes\"?>" : "\"?>";
        }
    });
}

// Without a stream, the finished text stays in text_ for get_output, until the next startDocument
// or a new stream clears it.
HRESULT MxXmlWriter::endDocument() noexcept {
    const HRESULT result = event([&] { closeStartTag(); });
    return FAILED(result) ? result : writeHeld();
}

// Nothing is written for a mapping. A namespace declaration reaches the text only when the caller
// also lists it as an xmlns attribute in startElement.
HRESULT MxXmlWriter::startPrefixMapping(const WCHAR*, int, const WCHAR*, int) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::endPrefixMapping(const WCHAR*, int) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::startElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qName,
                                  int qNameLength, ISAXAttributes* attributes) noexcept {
    if (view(qName, qNameLength).empty()) {
        return E_INVALIDARG;
    }
    return event([&] {
        beforeMarkup();
        // Must follow beforeMarkup and come before the push, while the parent is still on top: the
        // child inherits the parent's keepsText, so everything below a text-keeping element stays
        // unindented.
        OpenElement element{utf8(qName, qNameLength), false, keepingText()};
        text_ += '<';
        text_ += element.name;
        int count = 0;
        if (attributes != nullptr && SUCCEEDED(attributes->getLength(&count))) {
            for (int i = 0; i < count; ++i) {
                const WCHAR* name = nullptr;
                const WCHAR* value = nullptr;
                int nameLength = 0;
                int valueLength = 0;
                if (FAILED(attributes->getQName(i, &name, &nameLength)) ||
                    FAILED(attributes->getValue(i, &value, &valueLength))) {
                    // An attribute that cannot be read is left out, and the element is still
                    // written.
                    continue;
                }
                const std::u16string_view attributeName = view(name, nameLength);
                const std::u16string_view attributeValue = view(value, valueLength);
                // xml:space overrides the inherited setting in both directions: "preserve" stops
                // indenting inside this element, and another value such as "default" turns it on
                // again below a preserving parent.
                if (attributeName == u"xml:space") {
                    element.keepsText = attributeValue == u"preserve";
                }
                text_ += ' ';
                text_ += UnicodeText::toUtf8(attributeName);
                text_ += "=\"";
                appendAttributeValue(attributeValue);
                text_ += '"';
            }
        }
        open_.push_back(std::move(element));
        // The '>' is held back. If endElement comes next, the tag ends as "<a/>", otherwise
        // closeStartTag completes it.
        startTagOpen_ = true;
    });
}

// Closes the innermost open element under the name startElement stored; the names passed in are
// ignored. A call with no element open fails and writes nothing.
HRESULT MxXmlWriter::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int) noexcept {
    if (open_.empty()) {
        return E_FAIL;
    }
    return event([&] {
        if (startTagOpen_) {
            text_ += "/>";
            startTagOpen_ = false;
        } else {
            // The end tag gets its own line only after child markup, at the depth of its start
            // tag, hence the minus one. The element is still on the stack, so breakLine checks its
            // own keepsText and mixed content such as "<a>x<b/></a>" stays on one line.
            if (open_.back().holdsMarkup) {
                breakLine(open_.size() - 1);
            }
            text_ += "</";
            text_ += open_.back().name;
            text_ += '>';
        }
        open_.pop_back();
    });
}

HRESULT MxXmlWriter::characters(const WCHAR* chars, int length) noexcept {
    // Empty text returns before the start tag is closed, so an element with only empty text is
    // still written as "<a/>".
    if (length <= 0) {
        return S_OK;
    }
    return event([&] {
        closeStartTag();
        if (!open_.empty()) {
            // From here on no line breaks are added in this element, since they would become part
            // of its text. Breaks written before earlier children remain.
            open_.back().keepsText = true;
        }
        appendText(chars, length);
    });
}

// Whitespace is written like other text, so it also turns off indenting for the element that holds
// it.
HRESULT MxXmlWriter::ignorableWhitespace(const WCHAR* chars, int length) noexcept {
    return characters(chars, length);
}

HRESULT MxXmlWriter::processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data,
                                           int dataLength) noexcept {
    return event([&] {
        // Inside the DTD a line is ended after each item, not begun before it, so beforeMarkup is
        // skipped there and the break follows the "?>".
        if (!inDtd_) {
            beforeMarkup();
        }
        text_ += "<?";
        text_ += utf8(target, targetLength);
        if (!view(data, dataLength).empty()) {
            text_ += ' ';
            text_ += utf8(data, dataLength);
        }
        text_ += "?>";
        if (inDtd_) {
            text_ += "\r\n";
        }
    });
}

HRESULT MxXmlWriter::skippedEntity(const WCHAR*, int) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::startDTD(const WCHAR* name, int nameLength, const WCHAR* publicId,
                              int publicIdLength, const WCHAR* systemId,
                              int systemIdLength) noexcept {
    return event([&] {
        beforeMarkup();
        text_ += "<!DOCTYPE ";
        text_ += utf8(name, nameLength);
        appendExternalId(publicId, publicIdLength, systemId, systemIdLength);
        // The internal subset is opened even if no declaration follows; endDTD writes the matching
        // "]>". inDtd_ changes how comments and processing instructions are laid out in between.
        text_ += " [\r\n";
        inDtd_ = true;
    });
}

HRESULT MxXmlWriter::endDTD() noexcept {
    return event([&] {
        text_ += "]>";
        inDtd_ = false;
    });
}

HRESULT MxXmlWriter::startEntity(const WCHAR*, int) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::endEntity(const WCHAR*, int) noexcept {
    return S_OK;
}

HRESULT MxXmlWriter::startCDATA() noexcept {
    return event([&] {
        closeStartTag();
        // A CDATA section counts as text even when it is empty, so it stops indenting in its
        // element just as characters does.
        if (!open_.empty()) {
            open_.back().keepsText = true;
        }
        text_ += "<![CDATA[";
        inCdata_ = true;
    });
}

HRESULT MxXmlWriter::endCDATA() noexcept {
    return event([&] {
        text_ += "]]>";
        inCdata_ = false;
    });
}

HRESULT MxXmlWriter::comment(const WCHAR* chars, int length) noexcept {
    return event([&] {
        if (!inDtd_) {
            beforeMarkup();
        }
        text_ += "<!--";
        text_ += utf8(chars, length);
        text_ += "-->";
        if (inDtd_) {
            text_ += "\r\n";
        }
    });
}

HRESULT MxXmlWriter::elementDecl(const WCHAR* name, int nameLength, const WCHAR* model,
                                 int modelLength) noexcept {
    return event([&] {
        appendDeclarationLine("<!ELEMENT " + utf8(name, nameLength) + " " +
                              utf8(model, modelLength) + ">");
    });
}

HRESULT MxXmlWriter::attributeDecl(const WCHAR* elementName, int elementNameLength,
                                   const WCHAR* attributeName, int attributeNameLength,
                                   const WCHAR* type, int typeLength, const WCHAR* defaultKind,
                                   int defaultKindLength, const WCHAR* value,
                                   int valueLength) noexcept {
    return event([&] {
        text_ += "<!ATTLIST " + utf8(elementName, elementNameLength) + " " +
                 utf8(attributeName, attributeNameLength) + " " + utf8(type, typeLength);
        const std::u16string_view kind = view(defaultKind, defaultKindLength);
        if (!kind.empty()) {
            text_ += ' ';
            text_ += UnicodeText::toUtf8(kind);
        }
        // A value is written only for a plain default or a fixed one, for example <!ATTLIST a b
        // CDATA #FIXED "1">. For #IMPLIED and #REQUIRED the value argument is ignored, as the DTD
        // syntax allows none.
        if (kind.empty() || kind == u"#FIXED") {
            text_ += " \"";
            appendAttributeValue(view(value, valueLength));
            text_ += '"';
        }
        appendDeclarationLine(">");
    });
}

HRESULT MxXmlWriter::internalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* value,
                                        int valueLength) noexcept {
    return event([&] {
        std::string entity = utf8(name, nameLength);
        if (!entity.empty() && entity.front() == '%') {
            // A parameter entity arrives as "%p", but its declaration needs a space after the
            // percent sign: <!ENTITY % p "v">. Without it the name would read as a reference to
            // the entity.
            entity.insert(1, " ");
        }
        text_ += "<!ENTITY " + entity + " ";
        appendQuotedLiteral(value, valueLength);
        appendDeclarationLine(">");
    });
}

HRESULT MxXmlWriter::externalEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                        int publicIdLength, const WCHAR* systemId,
                                        int systemIdLength) noexcept {
    return event([&] {
        std::string entity = utf8(name, nameLength);
        if (!entity.empty() && entity.front() == '%') {
            entity.insert(1, " ");
        }
        text_ += "<!ENTITY " + entity;
        appendExternalId(publicId, publicIdLength, systemId, systemIdLength);
        appendDeclarationLine(">");
    });
}

HRESULT MxXmlWriter::notationDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                  int publicIdLength, const WCHAR* systemId,
                                  int systemIdLength) noexcept {
    return event([&] {
        text_ += "<!NOTATION " + utf8(name, nameLength);
        appendExternalId(publicId, publicIdLength, systemId, systemIdLength);
        appendDeclarationLine(">");
    });
}

HRESULT MxXmlWriter::unparsedEntityDecl(const WCHAR* name, int nameLength, const WCHAR* publicId,
                                        int publicIdLength, const WCHAR* systemId,
                                        int systemIdLength, const WCHAR* notationName,
                                        int notationNameLength) noexcept {
    return event([&] {
        text_ += "<!ENTITY " + utf8(name, nameLength);
        appendExternalId(publicId, publicIdLength, systemId, systemIdLength);
        // NDATA comes after the external identifier and names the notation; it is what marks the
        // entity as unparsed.
        appendDeclarationLine(" NDATA " + utf8(notationName, notationNameLength) + ">");
    });
}

// The writer keeps no record of errors: an error stops the walk that
// reported it, a warning does not.
HRESULT MxXmlWriter::error(ISAXLocator*, const WCHAR*, HRESULT code) noexcept {
    return code;
}

HRESULT MxXmlWriter::fatalError(ISAXLocator*, const WCHAR*, HRESULT code) noexcept {
    return code;
}

HRESULT MxXmlWriter::ignorableWarning(ISAXLocator*, const WCHAR*, HRESULT) noexcept {
    return S_OK;
}

} // namespace win::xml
