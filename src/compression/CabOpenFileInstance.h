// CabOpenFileInstance: an open handle of a disk file served to the Cabinet
// library (CabFile); the handle is the C runtime's file descriptor.
#pragma once

#include "compression/CabAbstractOpenFileInstance.h"

class KELVO_API CabOpenFileInstance : public CabAbstractOpenFileInstance {
public:
    explicit CabOpenFileInstance(Handle handle) noexcept : CabAbstractOpenFileInstance(handle) {}
    ~CabOpenFileInstance() override;

    KlvUniquePtr<CabAbstractOpenFileInstance> Clone() const override;
    // Another disk-file instance with the same handle.
    bool IsSameInstance(const CabAbstractOpenFileInstance& other) const override;
};
