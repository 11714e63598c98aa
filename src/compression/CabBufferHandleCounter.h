// CabBufferHandleCounter: the process-wide source of the handles that buffer
// files (CabBufferAsFile) hand out. A 32-bit counter, seeded on first use with
// the low half of its own address and incremented atomically; each handle is
// the new value sign-extended to pointer width. A value that would collide with
// the "no handle" value -1 or with 0 is skipped.
#pragma once

#include "platform/cabinet/CabinetTypes.h"

class CabBufferHandleCounter {
public:
    static win::INT_PTR Next() noexcept;
};
