// Test support for the stand-in's DOM document: one DOMDocument60 made in a
// single-threaded apartment of the test's thread, loads from bytes and from
// files, and the values of the last parse error.
#pragma once

#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/xml/MsXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace corvane::testing {

// Keeps ASCII and turns each other UTF-16 unit into one question mark, so a character stored as a
// surrogate pair gives two. Null gives an empty string, since a null BSTR stands for empty text.
inline std::string narrow(const win::WCHAR* text) {
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

// Takes over the BSTR and frees it, so the caller must not use it afterwards. Null is fine for
// both calls.
inline std::string takeText(win::BSTR text) {
    std::string out = narrow(text);
    win::SysFreeString(text);
    return out;
}

inline std::filesystem::path xmlFixture(const char* name) {
    return std::filesystem::path(CORVANE_XML_FIXTURES) / name;
}

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
// which the caller has to check for.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ParseErrorValues {
    win::LONG code = 0;
    win::LONG line = 0;
    win::LONG linePosition = 0;
    win::LONG filePosition = 0;
    std::string url;
    std::string reason;
    std::string sourceText;
};

// Ties one document to one entry into an apartment. COM counts these entries per thread, so an
// object must be destroyed on the thread that made it. Several may live at once on a thread, as
// each leaves only the entry it made.
class DomDocument {
public:
    DomDocument() {
        EXPECT_TRUE(win::SUCCEEDED(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED)));
        EXPECT_EQ(win::CoCreateInstance(win::CLSID_DOMDocument60, nullptr, win::CLSCTX_ALL,
                                        win::IID_IXMLDOMDocument2, document_.putVoid()),
                  win::S_OK);
        if (document_) {
            // Synchronous loading lets load return the final outcome. Validation stays off so that
            // a document only has to be well-formed, until a test turns it on.
            document_->put_async(win::VARIANT_FALSE);
            document_->put_validateOnParse(win::VARIANT_FALSE);
        }
    }
    ~DomDocument() {
        // The document must be released before the apartment is left. Left to the member's own
        // destructor, that would happen after CoUninitialize.
        document_.reset();
        win::CoUninitialize();
    }
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    win::IXMLDOMDocument2* operator->() const { return document_.get(); }
    win::IXMLDOMDocument2* get() const { return document_.get(); }

    // Has to be called before the load that needs a DTD. The variant holds a plain boolean and
    // needs no clearing, so only the name is freed.
    void allowDtd() const {
        win::BSTR name = win::SysAllocString(u"ProhibitDTD");
        win::VARIANT value;
        win::VariantInit(&value);
        value.vt = win::VT_BOOL;
        value.boolVal = win::VARIANT_FALSE;
        EXPECT_EQ(document_->setProperty(name, value), win::S_OK);
        win::SysFreeString(name);
    }

    // The load's answer: S_OK and true, or S_FALSE and false.
    bool loadBytes(std::string_view bytes) const {
        const win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, bytes.size());
        // An empty source skips the copy but still goes through a stream, so the parser itself
        // gets to refuse it.
        if (!bytes.empty()) {
            std::memcpy(win::GlobalLock(memory), bytes.data(), bytes.size());
        }
        win::ComPtr<win::IStream> stream;
        // TRUE makes the stream the owner of the memory, which it frees with its last reference. A
        // GlobalFree here would free it twice.
        EXPECT_EQ(win::CreateStreamOnHGlobal(memory, win::TRUE, stream.put()), win::S_OK);
        win::VARIANT source;
        win::VariantInit(&source);
        source.vt = win::VT_UNKNOWN;
        // The variant only borrows the pointer. Clearing it would release a reference that the
        // ComPtr releases as well.
        source.punkVal = stream.get();
        return load(source);
    }

    bool loadFile(const std::filesystem::path& path) const {
        const std::u16string wide = path.u16string();
        win::VARIANT source;
        win::VariantInit(&source);
        source.vt = win::VT_BSTR;
        source.bstrVal = win::SysAllocString(wide.c_str());
        const bool loaded = load(source);
        // Here the variant owns the BSTR, so it is cleared, and only once the load has read the
        // path.
        win::VariantClear(&source);
        return loaded;
    }

    ParseErrorValues parseError() const {
        win::ComPtr<win::IXMLDOMParseError> error;
        EXPECT_EQ(document_->get_parseError(error.put()), win::S_OK);
        ParseErrorValues values;
        // One variable serves three getters in turn: takeText frees each string before the next
        // getter overwrites the pointer.
        win::BSTR text = nullptr;
        error->get_errorCode(&values.code);
        error->get_line(&values.line);
        error->get_linepos(&values.linePosition);
        error->get_filepos(&values.filePosition);
        error->get_url(&text);
        values.url = takeText(text);
        error->get_reason(&text);
        values.reason = takeText(text);
        error->get_srcText(&text);
        values.sourceText = takeText(text);
        return values;
    }

    // The document's xml property.
    std::string xml() const {
        win::BSTR text = nullptr;
        EXPECT_EQ(document_->get_xml(&text), win::S_OK);
        return takeText(text);
    }

private:
    // Both loaders end here, and the result code must agree with the flag. A hard error such as
    // E_INVALIDARG breaks that expectation, so a test that wants one calls load on the document
    // itself.
    bool load(const win::VARIANT& source) const {
        win::VARIANT_BOOL loaded = win::VARIANT_TRUE;
        const win::HRESULT result = document_->load(source, &loaded);
        EXPECT_EQ(result, loaded == win::VARIANT_TRUE ? win::S_OK : win::S_FALSE);
        return loaded == win::VARIANT_TRUE;
    }

    win::ComPtr<win::IXMLDOMDocument2> document_;
};

} // namespace corvane::testing
