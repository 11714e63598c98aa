/*
 * Puts one question at a time to a print queue's device through the spooler's bidi COM object and
 * turns the first answer item into a string, an integer or a host name. The typed queries all go
 * through QueryPrinter, which creates the COM object on first use, binds it to the named queue,
 * sends a request and reads item 0 from that same request. Answer then owns the returned memory
 * while the caller decodes it. The bidi object and its binding persist between queries, each query
 * replacing the previous binding, and the destructor undoes them before leaving COM.
 */
#include "printing/addresses/BiDiSchemaQuery.h"

#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMemory.h"
#include "platform/spooler/Bidi.h"
#include "printing/IPAddressUtility.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr win::DWORD kTextBufferUnits = 1000;
// The presentation URL is read into this many units, its terminator included.
constexpr std::size_t kUrlUnits = 500;

// The answer item a query hands out, freed when it goes.
struct Answer {
    win::WCHAR* schema = nullptr;
    win::DWORD type = win::BIDI_NULL;
    win::BYTE* data = nullptr;
    win::DWORD size = 0;

    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        win::CoTaskMemFree(schema);
        win::CoTaskMemFree(data);
    }

    // The units of a string answer up to its first zero unit, at most limit
    // of them; nothing for another type.
    std::u16string_view text(std::size_t limit) const noexcept {
        if (type != win::BIDI_STRING || data == nullptr) {
            return {};
        }
        const auto* units = reinterpret_cast<const win::WCHAR*>(data);
        // The size is in bytes and need not include a terminator, so the search for zero is
        // bounded: 10 bytes with a limit of 499 are at most 5 units. The view points into data and
        // is valid only while this Answer lives.
        const std::size_t count = std::min<std::size_t>(size / sizeof(win::WCHAR), limit);
        return {units, static_cast<std::size_t>(std::find(units, units + count, u'\0') - units)};
    }
};

// Copies text into a buffer of bufferBytes, cut to its room less the
// terminator; a buffer without room for one unit is left alone.
void copyCut(std::u16string_view text, win::WCHAR* buffer, win::DWORD bufferBytes) noexcept {
    const std::size_t units = bufferBytes / sizeof(win::WCHAR);
    if (buffer == nullptr || units == 0) {
        return;
    }
    // A buffer of 7 bytes has 3 whole units, so "ABCDE" is cut to "AB" and the zero goes to index
    // 2. Subtracting 1 cannot wrap, since a count of 0 has already returned.
    const std::size_t copied = std::min(text.size(), units - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = u'\0';
}

} // namespace

BiDiSchemaQuery::BiDiSchemaQuery() noexcept = default;

// The order matters: unbind while the object exists, release it, and only then leave the
// apartment, because a COM object must not be released after its apartment is gone.
BiDiSchemaQuery::~BiDiSchemaQuery() {
    if (bidi_ != nullptr) {
        if (bound_) {
            bidi_->UnbindDevice();
        }
        bidi_->Release();
        bidi_ = nullptr;
    }
    com_.UninitializeCom();
}

win::HRESULT BiDiSchemaQuery::InitOnFirstUse() {
    // A non-null pointer means that COM was joined and the object made, so later calls cost
    // nothing. After a failed creation it stays null and the next call tries again.
    if (bidi_ != nullptr) {
        return win::S_OK;
    }
    if (const win::HRESULT joined = com_.TryInitializeCom(win::COINIT_APARTMENTTHREADED, false);
        win::FAILED(joined)) {
        return joined;
    }
    return win::CoCreateInstance(win::CLSID_BidiSpl, nullptr, win::CLSCTX_INPROC_SERVER,
                                 win::IID_IBidiSpl, reinterpret_cast<void**>(&bidi_));
}

// Drops the old binding before making the new one, even for the same queue name. The object must
// already exist, so callers run InitOnFirstUse first.
void BiDiSchemaQuery::bind(const win::WCHAR* queueName, win::DWORD access, win::HRESULT& result) {
    if (bound_) {
        bidi_->UnbindDevice();
        // Cleared before the new attempt; bound_ then follows that attempt's result, so a failed
        // one leaves nothing for the destructor to unbind.
        bound_ = false;
    }
    result = bidi_->BindDevice(queueName, access);
    bound_ = win::SUCCEEDED(result);
}

win::HRESULT BiDiSchemaQuery::BindToPrinter(const win::WCHAR* queueName, win::DWORD access) {
    win::HRESULT result = InitOnFirstUse();
    if (win::FAILED(result)) {
        return result;
    }
    bind(queueName, access, result);
    return result;
}

win::HRESULT BiDiSchemaQuery::QueryPrinter(const win::WCHAR* queueName, const win::WCHAR* schema,
                                           win::WCHAR** answerSchema, win::DWORD* type,
                                           win::BYTE** data, win::DWORD* size) {
    // Checked before anything is written or any COM work starts, so a missing output leaves the
    // others untouched.
    if (answerSchema == nullptr || type == nullptr || data == nullptr || size == nullptr) {
        return win::E_POINTER;
    }
    *answerSchema = nullptr;
    *type = 0;
    *data = nullptr;
    *size = 0;
    win::HRESULT result = InitOnFirstUse();
    if (win::FAILED(result) || bidi_ == nullptr) {
        return win::FAILED(result) ? result : win::E_FAIL;
    }
    // A failed binding is not the end: the send then fails and says why.
    win::HRESULT bound = win::S_OK;
    // The outcome goes into its own variable, which is not read again; result keeps following the
    // calls that decide the answer.
    bind(queueName, win::BIDI_ACCESS_USER, bound);

    win::ComPtr<win::IBidiRequest> request;
    result = win::CoCreateInstance(win::CLSID_BidiRequest, nullptr, win::CLSCTX_INPROC_SERVER,
                                   win::IID_IBidiRequest, request.putVoid());
    if (win::FAILED(result)) {
        return result;
    }
    if (result = request->SetSchema(schema); win::FAILED(result)) {
        return result;
    }
    // The request carries the question out and the answer back, which is why the count and the
    // data are read from it afterwards.
    if (result = bidi_->SendRecv(win::BIDI_ACTION_GET, request.get()); win::FAILED(result)) {
        return result;
    }
    win::DWORD count = 0;
    if (result = request->GetEnumCount(&count); win::FAILED(result)) {
        return result;
    }
    // At this point result holds a success code, so the empty answer needs its own failure. The
    // printer address search turns this E_FAIL into AddressStatusBidiFailed.
    if (count == 0) {
        return win::E_FAIL;
    }
    // Only item 0 is read, however many there are. The memory handed out passes to the caller and
    // outlives the request, which is released on return.
    return request->GetOutputData(0, answerSchema, type, data, size);
}

win::HRESULT BiDiSchemaQuery::QueryPrinterForBiDiString(const win::WCHAR* queueName,
                                                        const win::WCHAR* schema,
                                                        win::WCHAR* buffer,
                                                        win::DWORD bufferBytes) {
    Answer answer;
    const win::HRESULT result =
        QueryPrinter(queueName, schema, &answer.schema, &answer.type, &answer.data, &answer.size);
    // The type is tested here although text() tests it too: copyCut would write a terminator for
    // an empty view, whereas a non-string answer must leave the buffer as it was.
    if (win::SUCCEEDED(result) && answer.type == win::BIDI_STRING) {
        // The limit is the size in bytes, which is never below the number of units, so only the
        // answer's own length and the buffer's room can shorten the text.
        copyCut(answer.text(answer.size), buffer, bufferBytes);
    }
    return result;
}

win::HRESULT BiDiSchemaQuery::QueryPrinterForBiDiString(const win::WCHAR* queueName,
                                                        const win::WCHAR* schema, CXString& text) {
    text.Empty();
    // Zero-filled because a successful query with a non-string answer writes nothing; the
    // assignment below then yields empty text.
    win::WCHAR buffer[kTextBufferUnits] = {};
    const win::HRESULT result =
        QueryPrinterForBiDiString(queueName, schema, buffer, sizeof(buffer));
    if (win::SUCCEEDED(result)) {
        text = buffer;
    }
    return result;
}

win::HRESULT BiDiSchemaQuery::QueryPrinterForBiDiInt(const win::WCHAR* queueName,
                                                     const win::WCHAR* schema, win::DWORD& value) {
    value = 0;
    Answer answer;
    const win::HRESULT result =
        QueryPrinter(queueName, schema, &answer.schema, &answer.type, &answer.data, &answer.size);
    // A short integer answer is no answer, rather than a read past its end.
    if (win::SUCCEEDED(result) && answer.type == win::BIDI_INT &&
        answer.size >= sizeof(win::DWORD)) {
        // The bytes are joined lowest first, so 01 02 00 00 gives 1 + 512 = 513, and data needs no
        // alignment for a DWORD read.
        value = static_cast<win::DWORD>(answer.data[0]) |
                static_cast<win::DWORD>(answer.data[1]) << 8 |
                static_cast<win::DWORD>(answer.data[2]) << 16 |
                static_cast<win::DWORD>(answer.data[3]) << 24;
    }
    // The query's own result is returned even when the type or size did not fit, so success with 0
    // can mean a true zero or no integer.
    return result;
}

win::HRESULT BiDiSchemaQuery::GetRawIpOrHostName(const win::WCHAR* queueName, win::WCHAR* buffer,
                                                 win::DWORD bufferBytes) {
    // A buffer of one byte has no room even for the terminator.
    if (buffer != nullptr && bufferBytes >= sizeof(win::WCHAR)) {
        buffer[0] = u'\0';
    }
    Answer answer;
    const win::HRESULT result = QueryPrinter(queueName, kPresentationUrlSchema, &answer.schema,
                                             &answer.type, &answer.data, &answer.size);
    if (win::FAILED(result)) {
        return result;
    }
    // At most 499 units of the URL are used, which leaves room for the terminator in the count of
    // 500.
    const std::u16string_view url = answer.text(kUrlUnits - 1);
    const CXString host = url.empty() ? CXString()
                                      : IPAddressUtility::GetRawIpOrHostnameFromUrl(
                                            CXString(url.data(), static_cast<int>(url.size())));
    // An empty host still goes through here and writes just the terminator. The text is cut to the
    // buffer without a change in the result code.
    copyCut(std::u16string_view(host, static_cast<std::size_t>(host.GetLength())), buffer,
            bufferBytes);
    return result;
}

win::HRESULT BiDiSchemaQuery::GetRawIpOrHostName(const win::WCHAR* queueName, CXString& text) {
    text.Empty();
    win::WCHAR buffer[kTextBufferUnits] = {};
    // Passing the size in bytes, 2000 for 1000 units, matches what the buffer version divides by
    // the unit size.
    const win::HRESULT result = GetRawIpOrHostName(queueName, buffer, sizeof(buffer));
    if (win::SUCCEEDED(result)) {
        text = buffer;
    }
    return result;
}
