// COM error information of the stand-in: the thread's current error object
// (SetErrorInfo / GetErrorInfo), which a failing object leaves behind for its
// caller, and ISupportErrorInfo, through which an object says that it does.
// _com_issue_errorex turns a failed call into the _com_error that carries it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <string>

namespace win {

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = {
        0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    // Each hands out a new BSTR the caller frees; E_OUTOFMEMORY when none can
    // be made.
    virtual HRESULT GetSource(BSTR* source) noexcept = 0;
    virtual HRESULT GetDescription(BSTR* description) noexcept = 0;

protected:
    ~IErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = {
        0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    // S_OK when calls of that interface leave error information, S_FALSE
    // when they do not.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// Replaces the thread's error object (null clears it); the thread keeps one
// reference. The reserved word must be 0 (E_INVALIDARG otherwise).
KELVO_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info) noexcept;
// Hands the thread's error object to the caller and clears it: S_OK with the
// object, S_FALSE with null when there is none.
KELVO_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info) noexcept;

// For the stand-in's objects: makes the thread's error object from the two
// texts; when no object can be made the thread is left without one.
KELVO_API void setThreadErrorInfo(const std::u16string& source,
                                  const std::u16string& description) noexcept;

// Throws _com_error for result. When object answers ISupportErrorInfo with
// S_OK for iid, the thread's error object is taken and its source and
// description go with the exception.
[[noreturn]] KELVO_API void _com_issue_errorex(HRESULT result, IUnknown* object, REFIID iid);

} // namespace win
