/*
 * Copies and compares open handles of a memory buffer; a clone starts at position 0, so it equals
 * its original only while that one is at 0 too.
 */
#include "compression/CabOpenBufferAsFileInstance.h"

CabOpenBufferAsFileInstance::~CabOpenBufferAsFileInstance() = default;

KlvUniquePtr<CabAbstractOpenFileInstance> CabOpenBufferAsFileInstance::Clone() const {
    return KlvUniquePtr<CabAbstractOpenFileInstance>(new CabOpenBufferAsFileInstance(m_handle));
}

bool CabOpenBufferAsFileInstance::IsSameInstance(const CabAbstractOpenFileInstance& other) const {
    const auto* buffer = dynamic_cast<const CabOpenBufferAsFileInstance*>(&other);
    return buffer != nullptr && buffer->m_handle == m_handle && buffer->m_position == m_position;
}
