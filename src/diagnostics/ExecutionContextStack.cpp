#include "diagnostics/ExecutionContextStack.h"

ExecutionContextStack::ExecutionContextStack() = default;

ExecutionContextStack::~ExecutionContextStack() = default;
