// Activation contexts: built from a module's manifest resource (RT_MANIFEST),
// activated and deactivated on the calling thread in stack order. The stand-in
// keeps the manifest's bytes with the context; nothing beneath depends on the
// side-by-side settings it names, so activating one changes no other answer.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

using ULONG_PTR = std::uintptr_t;
using USHORT = std::uint16_t;

struct ACTCTXW {
    ULONG cbSize;
    DWORD dwFlags;
    LPCWSTR lpSource;
    USHORT wProcessorArchitecture;
    WORD wLangId;
    LPCWSTR lpAssemblyDirectory;
    LPCWSTR lpResourceName;
    LPCWSTR lpApplicationName;
    HMODULE hModule;
};

inline constexpr DWORD ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID = 0x001;
inline constexpr DWORD ACTCTX_FLAG_LANGID_VALID = 0x002;
inline constexpr DWORD ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID = 0x004;
inline constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;
inline constexpr DWORD ACTCTX_FLAG_SET_PROCESS_DEFAULT = 0x010;
inline constexpr DWORD ACTCTX_FLAG_APPLICATION_NAME_VALID = 0x020;
inline constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x080;
inline constexpr DWORD DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION = 0x001;
// The manifest id a DLL keeps for its own isolation-aware use.
inline constexpr WORD ISOLATIONAWARE_MANIFEST_RESOURCE_ID = 2;

// A context from the manifest resource of the module file lpSource (or of the
// loaded module hModule with ACTCTX_FLAG_HMODULE_VALID): the resource named
// lpResourceName with ACTCTX_FLAG_RESOURCE_NAME_VALID, else id 1.
// INVALID_HANDLE_VALUE on failure: ERROR_INVALID_PARAMETER for a bad record,
// the file's error, ERROR_RESOURCE_TYPE_NOT_FOUND / _NAME_NOT_FOUND for a
// missing manifest, ERROR_SXS_CANT_GEN_ACTCTX for one that is no assembly
// manifest.
KELVO_API HANDLE CreateActCtxW(const ACTCTXW* context);
KELVO_API void ReleaseActCtx(HANDLE context);
// Pushes the context on the calling thread's stack; *cookie names the
// activation for its deactivation.
KELVO_API BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
// Pops the activation the cookie names, which must be the thread's most recent
// one; with DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION the ones above it
// go too. FALSE with ERROR_INVALID_PARAMETER for a cookie of no activation of
// this thread.
KELVO_API BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);

} // namespace win
