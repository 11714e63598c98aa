// The spooler's bidirectional-communication objects: IBidiSpl binds to a
// print queue and sends requests to its device; IBidiRequest carries one
// schema path there and the device's answers back. Both are in-process COM
// classes (CLSID_BidiSpl, CLSID_BidiRequest) made with CoCreateInstance on
// the caller's thread and used from its apartment.
//
// A device answers a "Get" for a schema path with the value a test harness
// stored for the queue (platform/machine/BidiControl.h): one item, or no item
// for a schema it does not answer. The answer's schema text and data are
// allocated with CoTaskMemAlloc for the caller to free with CoTaskMemFree.
// BindDevice, UnbindDevice and SendRecv are spooler calls (SpoolerCallLog.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"

namespace win {

inline constexpr CLSID CLSID_BidiSpl = {
    0x2A614240, 0xA4C5, 0x4C33, {0xBD, 0x87, 0x1B, 0xC7, 0x09, 0x33, 0x16, 0x39}};
inline constexpr CLSID CLSID_BidiRequest = {
    0xB9162A23, 0x45F9, 0x47CC, {0x80, 0xF5, 0xFE, 0x0F, 0xE9, 0xB9, 0xE1, 0xA2}};

// The data types of a bidi value.
enum BIDI_TYPE : DWORD {
    BIDI_NULL = 0,
    BIDI_INT = 1,
    BIDI_FLOAT = 2,
    BIDI_BOOL = 3,
    BIDI_STRING = 4,
    BIDI_TEXT = 5,
    BIDI_ENUM = 6,
    BIDI_BLOB = 7,
};

inline constexpr DWORD BIDI_ACCESS_ADMINISTRATOR = 0x1;
inline constexpr DWORD BIDI_ACCESS_USER = 0x2;
inline constexpr const WCHAR* BIDI_ACTION_GET = u"Get";

struct IBidiRequest : IUnknown {
    static constexpr IID kIid = {
        0x8F348BD7, 0x4B47, 0x4755, {0x8A, 0x9D, 0x0F, 0x42, 0x2D, 0xF3, 0xDC, 0x89}};

    // The schema path to ask for; the answers of an earlier send are
    // dropped. E_POINTER for null.
    virtual HRESULT SetSchema(LPCWSTR schema) noexcept = 0;
    // Item index of the last send's answers: its schema path, its BIDI_TYPE
    // and its bytes (a BIDI_STRING's UTF-16 units with their terminating
    // zero, counted in size; a BIDI_INT's 4 little-endian bytes). The schema
    // and data blocks are the caller's, to free with CoTaskMemFree.
    // E_POINTER for a null output, HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)
    // for an index beyond the answers, E_OUTOFMEMORY (nothing handed out)
    // when the blocks cannot be had.
    virtual HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data,
                                  DWORD* size) noexcept = 0;
    // The number of answer items of the last send (0 before one).
    virtual HRESULT GetEnumCount(DWORD* count) noexcept = 0;

protected:
    ~IBidiRequest() = default;
};

struct IBidiSpl : IUnknown {
    static constexpr IID kIid = {
        0xD580DC0E, 0xDE39, 0x4649, {0xBA, 0xA8, 0xBF, 0x0B, 0x85, 0xA0, 0x3A, 0x97}};

    // Binds to the local queue of that name (compared without regard to
    // case) when its security descriptor grants the calling thread print
    // access (BIDI_ACCESS_USER) or administration (BIDI_ACCESS_ADMINISTRATOR);
    // a binding already held is replaced. E_POINTER for a null name,
    // E_INVALIDARG for another access, HRESULT_FROM_WIN32 of
    // ERROR_INVALID_PRINTER_NAME for a name that is no local queue (a
    // connection to another machine's queue among them) and of
    // ERROR_ACCESS_DENIED when the descriptor refuses; the object is then
    // unbound.
    virtual HRESULT BindDevice(LPCWSTR deviceName, DWORD access) noexcept = 0;
    // E_HANDLE when the object is not bound.
    virtual HRESULT UnbindDevice() noexcept = 0;
    // Sends the request to the bound queue's device; the request then holds
    // its answers. Only BIDI_ACTION_GET is known (E_INVALIDARG for another
    // action, for a request of another implementation and for one without
    // a schema); E_POINTER for null arguments; E_HANDLE when the object is
    // not bound or its queue is gone.
    virtual HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) noexcept = 0;

protected:
    ~IBidiSpl() = default;
};

inline constexpr IID IID_IBidiSpl = IBidiSpl::kIid;
inline constexpr IID IID_IBidiRequest = IBidiRequest::kIid;

namespace spooler {
// For the COM class table: new objects with the creator's one reference.
IUnknown* createBidiSpl();
IUnknown* createBidiRequest();
} // namespace spooler

} // namespace win
