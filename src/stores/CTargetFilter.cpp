/*
 * Builds and copies a plain filter record, orders such records by priority and tells stream
 * classes from document ones.
 */
#include "stores/CTargetFilter.h"

CTargetFilter::CTargetFilter() : m_priority(kNoPriority), m_clsid{}, m_action(ACTION_INVALID) {}

CTargetFilter::CTargetFilter(win::DWORD priority, win::GUID clsid, const CXString& name,
                             const CXString& path, ActionEnum action)
    : m_priority(priority), m_clsid(clsid), m_name(name), m_path(path), m_action(action) {}

CTargetFilter::CTargetFilter(const CTargetFilter& other) = default;

CTargetFilter& CTargetFilter::operator=(const CTargetFilter& other) = default;

CTargetFilter::~CTargetFilter() = default;

bool CTargetFilter::operator<(CTargetFilter other) const {
    return m_priority < other.m_priority;
}

bool CTargetFilter::IsStreamFilter() {
    constexpr std::uint32_t kPostProcessingClass = 6000u << 16;
    // Masking off the rank compares classes alone: 6000.65535 gives false, 6500.0 gives true, and
    // so does kNoPriority, whose class part is 65535.
    return (m_priority & 0xFFFF0000u) > kPostProcessingClass;
}
