/*
 * Tracks in built_ whether the section exists, so repeated BuildAtLoad or DeleteAtUnload calls do
 * nothing and the destructor deletes only a section that is owned and still built.
 */
#include "text/CriticalResource.h"

CriticalResource::CriticalResource() noexcept : section_{}, ownsSection_(true), built_(true) {
    win::InitializeCriticalSection(&section_);
}

CriticalResource::~CriticalResource() {
    if (ownsSection_ && built_) {
        win::DeleteCriticalSection(&section_);
    }
}

void CriticalResource::BuildAtLoad() noexcept {
    if (!built_) {
        win::InitializeCriticalSection(&section_);
        built_ = true;
    }
}

void CriticalResource::DeleteAtUnload() noexcept {
    if (built_) {
        built_ = false;
        win::DeleteCriticalSection(&section_);
    }
}
