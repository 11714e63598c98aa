// CTargetFilter: one target filter of the print filter pipeline as the filter
// store lists it: its priority ((class << 16) | rank, 0xFFFFFFFF for none),
// its COM class id, its DLL's file name and full path, and what a registry
// override does with it. A plain value; copies are independent.
#pragma once

#include "CorvaneExport.h"
#include "platform/com/Guid.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API CTargetFilter {
public:
    // What a registry override does with the filter; -1 when none was read.
    enum ActionEnum : std::int32_t {
        ACTION_INVALID = -1,
        ACTION_NONE = 0,
        ACTION_ADD = 1,
        ACTION_ADD_OR_REPLACE = 2,
        ACTION_REMOVE = 3,
        ACTION_REPLACE = 4,
    };

    static constexpr std::uint32_t kNoPriority = 0xFFFFFFFFu;

    // No filter: no priority, an all-zero CLSID, no name or path, no action.
    CTargetFilter();
    CTargetFilter(win::DWORD priority, win::GUID clsid, const CXString& name, const CXString& path,
                  ActionEnum action);
    CTargetFilter(const CTargetFilter& other);
    CTargetFilter& operator=(const CTargetFilter& other);
    ~CTargetFilter();

    // Orders by priority alone, as unsigned numbers.
    bool operator<(CTargetFilter other) const;
    // The class lies above POSTPROCESSING (6000); DOCTOSTREAMCONVERSION counts.
    bool IsStreamFilter();

    std::uint32_t m_priority;
    win::GUID m_clsid;
    CXString m_name;
    CXString m_path;
    ActionEnum m_action;
};
