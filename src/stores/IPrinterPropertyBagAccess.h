// Typed reads and writes of the named properties of one V4 property bag (the
// installed driver's, or the current user's), as the print system keeps them.
// The driver family's other modules implement it over the print system's own
// objects and hand a reference to the library's bags; the library never
// reaches the print system's stores itself. The slot order is the exported
// layout.
//
// What the library relies on: a missing text property reads as empty text
// and does not throw; missing bytes leave the value empty; the setters create
// or overwrite the property.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstdint>

class KELVO_API IPrinterPropertyBagAccess {
public:
    IPrinterPropertyBagAccess() = default;
    virtual ~IPrinterPropertyBagAccess();

    // True when the bag has nothing to offer (no bag behind the object): the
    // driver bag then reads nothing from it for the passcode length.
    virtual bool IsEmpty() const = 0;
    virtual bool GetBool(const CXString& name) = 0;
    virtual std::int32_t GetInt32(const CXString& name) = 0;
    // Empty text when the property does not exist.
    virtual void GetString(const CXString& name, CXString& value) = 0;
    // Slots 5, 8 and 12 keep the layout; this library never calls them.
    virtual void UnusedGetterSlot5() = 0;
    // Replaced by the property's bytes; empty when it does not exist.
    virtual void GetBytes(const CXString& name, ByteBuffer& value) = 0;
    // The property's bytes taken as UTF-8 text; empty when it does not exist.
    virtual void GetBytesAsText(const CXString& name, CPString& value) = 0;
    virtual void UnusedSlot8() = 0;
    virtual void SetBool(const CXString& name, bool value) = 0;
    virtual void SetInt32(const CXString& name, std::int32_t value) = 0;
    virtual void SetString(const CXString& name, const CXString& value) = 0;
    virtual void UnusedSetterSlot12() = 0;
    virtual void SetBytes(const CXString& name, const ByteBuffer& value) = 0;

protected:
    IPrinterPropertyBagAccess(const IPrinterPropertyBagAccess&) = default;
    IPrinterPropertyBagAccess& operator=(const IPrinterPropertyBagAccess&) = default;
};
