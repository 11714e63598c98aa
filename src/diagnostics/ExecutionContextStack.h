// ExecutionContextStack: what a thread is doing now, as a stack of execution
// contexts, and the facts (printer, driver, address) recorded beside it for
// failure reports. Each thread's stack belongs to its per-thread storage.
#pragma once

#include "CorvaneExport.h"

class KELVO_API ExecutionContextStack {
public:
    ExecutionContextStack();
    ~ExecutionContextStack();
    ExecutionContextStack(const ExecutionContextStack&) = delete;
    ExecutionContextStack& operator=(const ExecutionContextStack&) = delete;
};
