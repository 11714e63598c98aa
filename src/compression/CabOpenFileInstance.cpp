/*
 * Copies and compares disk-file handles: a clone is built from the same handle value, and two
 * instances match only as disk-file instances with equal handles.
 */
#include "compression/CabOpenFileInstance.h"

CabOpenFileInstance::~CabOpenFileInstance() = default;

KlvUniquePtr<CabAbstractOpenFileInstance> CabOpenFileInstance::Clone() const {
    return KlvUniquePtr<CabAbstractOpenFileInstance>(new CabOpenFileInstance(m_handle));
}

bool CabOpenFileInstance::IsSameInstance(const CabAbstractOpenFileInstance& other) const {
    const auto* file = dynamic_cast<const CabOpenFileInstance*>(&other);
    return file != nullptr && file->m_handle == m_handle;
}
