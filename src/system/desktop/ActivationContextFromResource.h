// Activation contexts from a module's own manifest resource, so that a module
// can activate the side-by-side settings of its manifest around its calls.
// The caller keeps the context in a cache of its own, set to
// INVALID_HANDLE_VALUE at first; any other value (null included) counts as an
// existing context.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceTypes.h"

// The context from the manifest resource named resourceName of the module's
// file; INVALID_HANDLE_VALUE when the path cannot be read or the system
// refuses.
KELVO_API win::HANDLE CreateActivationContextFromResource(win::HINSTANCE module,
                                                          const win::WCHAR* resourceName);
// The cached context, or a new one from manifest id 2 stored in the cache
// (valid or not; a failure is tried again at the next call).
KELVO_API win::HANDLE GetMyActivationContext(win::HINSTANCE module, win::HANDLE* cache);
// TRUE when the cache holds a context; otherwise creates it from manifest id 2,
// stores it and answers whether it is valid.
KELVO_API int CreateMyActivationContext(win::HINSTANCE module, win::HANDLE* cache);
