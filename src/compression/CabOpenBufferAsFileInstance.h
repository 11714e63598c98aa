// CabOpenBufferAsFileInstance: an open handle of a memory buffer served as a
// Cabinet file (CabBufferAsFile), with its own byte position into the buffer.
#pragma once

#include "compression/CabAbstractOpenFileInstance.h"
#include "platform/WinTypes.h"

class KELVO_API CabOpenBufferAsFileInstance : public CabAbstractOpenFileInstance {
public:
    explicit CabOpenBufferAsFileInstance(Handle handle) noexcept
        : CabAbstractOpenFileInstance(handle) {}
    ~CabOpenBufferAsFileInstance() override;

    // The copy has the same handle and starts at position 0.
    KlvUniquePtr<CabAbstractOpenFileInstance> Clone() const override;
    // Another buffer instance with the same handle and position.
    bool IsSameInstance(const CabAbstractOpenFileInstance& other) const override;

    win::LONG GetPosition() const noexcept { return m_position; }
    void SetPosition(win::LONG position) noexcept { m_position = position; }

private:
    win::LONG m_position = 0;
};
