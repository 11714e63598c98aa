// CabAbstractOpenFileInstance: one open handle of a Cabinet file object
// (CabAbstractFile). The handle is the pointer-sized integer the Cabinet
// library's callbacks pass around; -1 means none. Subclasses add what an open
// handle of their kind of file needs (a position into a memory buffer) and say
// whether two instances are the same.
#pragma once

#include "CorvaneExport.h"
#include "platform/cabinet/CabinetTypes.h"
#include "text/memory/KlvUniquePtr.h"

class KELVO_API CabAbstractOpenFileInstance {
public:
    using Handle = win::INT_PTR;

    explicit CabAbstractOpenFileInstance(Handle handle) noexcept : m_handle(handle) {}
    virtual ~CabAbstractOpenFileInstance();
    // A new copy that the caller owns.
    virtual KlvUniquePtr<CabAbstractOpenFileInstance> Clone() const = 0;
    virtual bool IsSameInstance(const CabAbstractOpenFileInstance& other) const = 0;
    // Does nothing.
    virtual void Reserved() {}

    Handle GetHandle() const noexcept { return m_handle; }

protected:
    CabAbstractOpenFileInstance(const CabAbstractOpenFileInstance&) = default;
    CabAbstractOpenFileInstance& operator=(const CabAbstractOpenFileInstance&) = default;

    Handle m_handle;
};
