// BiDiSchemaQuery asks a print queue's device questions over the spooler's
// bidirectional channel: it binds the spooler's bidi object to the queue
// named in each query, sends one "Get" for a bidi schema path, and hands back
// the first answer item raw, as a string or as an integer. One question is
// built in: the device's presentation URL, whose host is the device's IP
// address or host name.
//
// An object belongs to the thread that made it: on a thread without a COM
// apartment its first query joins a single-threaded one, which the destructor
// leaves again; a thread already in an apartment, of either kind, is left as
// it is. Every operation answers an HRESULT, the first failing call's, and
// none raises. A device that answers with no item gives E_FAIL.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "system/com/SafeCoInitialize.h"
#include "text/CXString.h"

namespace win {
struct IBidiSpl;
}

class KELVO_API BiDiSchemaQuery {
public:
    // The schema path of the device's presentation URL.
    static constexpr const win::WCHAR* kPresentationUrlSchema =
        u"\\Printer.DeviceInfo.NetworkingInfo:PresentationUrl";

    BiDiSchemaQuery() noexcept;
    virtual ~BiDiSchemaQuery();
    BiDiSchemaQuery(const BiDiSchemaQuery&) = delete;
    BiDiSchemaQuery& operator=(const BiDiSchemaQuery&) = delete;

    // Makes the spooler's bidi object when there is none yet.
    win::HRESULT InitOnFirstUse();
    // Binds to the queue with a BIDI_ACCESS_* right; the binding's result.
    win::HRESULT BindToPrinter(const win::WCHAR* queueName, win::DWORD access);

    // The first answer item for the schema, bound to the queue as a user:
    // its schema path, BIDI_TYPE and bytes, which the caller frees with
    // CoTaskMemFree. The outputs are null and 0 unless the query succeeds;
    // E_POINTER when one is missing.
    win::HRESULT QueryPrinter(const win::WCHAR* queueName, const win::WCHAR* schema,
                              win::WCHAR** answerSchema, win::DWORD* type, win::BYTE** data,
                              win::DWORD* size);
    // A string answer copied into buffer, at most bufferBytes / 2 units with
    // its terminating zero (cut short when longer). The buffer is not written
    // when the query fails, the answer is no string, or it holds less than
    // one unit.
    win::HRESULT QueryPrinterForBiDiString(const win::WCHAR* queueName, const win::WCHAR* schema,
                                           win::WCHAR* buffer, win::DWORD bufferBytes);
    // The string answer, at most 999 units; empty when the query fails or
    // the answer is no string.
    win::HRESULT QueryPrinterForBiDiString(const win::WCHAR* queueName, const win::WCHAR* schema,
                                           CXString& text);
    // A BIDI_INT answer; 0 otherwise.
    win::HRESULT QueryPrinterForBiDiInt(const win::WCHAR* queueName, const win::WCHAR* schema,
                                        win::DWORD& value);

    // The host of the device's presentation URL (scheme, port and path
    // dropped, a URL-ready IPv6 address undone), copied into buffer as
    // QueryPrinterForBiDiString copies; a buffer of less than one unit is
    // never written. Empty when the answer is no string; the query's
    // HRESULT.
    win::HRESULT GetRawIpOrHostName(const win::WCHAR* queueName, win::WCHAR* buffer,
                                    win::DWORD bufferBytes);
    // The host, at most 999 units; empty when the query fails.
    win::HRESULT GetRawIpOrHostName(const win::WCHAR* queueName, CXString& text);

private:
    void bind(const win::WCHAR* queueName, win::DWORD access, win::HRESULT& result);

    SafeCoInitialize com_;
    bool bound_ = false;
    // One reference, owned; null until first use.
    win::IBidiSpl* bidi_ = nullptr;
};
