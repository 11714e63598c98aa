#include "text/CriticalResource.h"

CriticalResource::CriticalResource() noexcept : section_{} {
    win::InitializeCriticalSection(&section_);
}

CriticalResource::~CriticalResource() {
    win::DeleteCriticalSection(&section_);
}
