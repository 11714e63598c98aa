/*
 * Creates activation contexts from manifest resources and tracks which are active on each thread.
 * CreateActCtxW finds the manifest in a module's catalogue, copies its bytes into an object and
 * registers that in the process handle table. ActivateActCtx looks the handle up and pushes an
 * entry on a thread-local stack; DeactivateActCtx works from the cookie alone. Handles serve the
 * whole process while activations belong to one thread, so a cookie must be given back on the
 * thread that received it.
 */
#include "platform/resources/ActivationContext.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/machine/FaultInjection.h"
#include "platform/resources/ResourceTypes.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

namespace win {
namespace {

using machine::FaultPoint;

constexpr WORD kDefaultManifestId = 1;

class ActivationContextObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::ActivationContext;
    explicit ActivationContextObject(std::vector<BYTE> manifestBytes)
        : HandleObject(kKind), manifest(std::move(manifestBytes)) {}
    std::vector<BYTE> manifest;
};

struct Activation {
    std::shared_ptr<ActivationContextObject> context;
    ULONG_PTR cookie;
};

// Each entry shares ownership of its context, so an active context outlives the removal of its
// handle by ReleaseActCtx.
thread_local std::vector<Activation> tActivations;
// One counter serves all threads, so a cookie issued on another thread matches no entry in this
// thread's stack.
std::atomic<ULONG_PTR> gNextCookie{1};

HANDLE failWith(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// An assembly manifest is XML whose document element is "assembly" (with or
// without a name-space prefix); the check is deliberately light.
bool looksLikeAssemblyManifest(const std::vector<BYTE>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("assembly") != std::string_view::npos &&
           text.find('<') != std::string_view::npos;
}

// With the module flag set, lpSource is not read. A null result means no catalogue, and no error
// code is set at this level.
std::shared_ptr<const ResourceCatalogue> catalogueFor(const ACTCTXW& context) {
    if ((context.dwFlags & ACTCTX_FLAG_HMODULE_VALID) != 0) {
        const std::shared_ptr<ModuleObject> module = ModuleRegistry::resolve(context.hModule);
        return module != nullptr ? module->resources : nullptr;
    }
    return ModuleRegistry::resourcesOfFile(context.lpSource);
}

} // namespace

HANDLE CreateActCtxW(const ACTCTXW* context) {
    if (machine::failsByInjection(FaultPoint::CreateActCtxW)) {
        return INVALID_HANDLE_VALUE;
    }
    if (context == nullptr || context->cbSize < sizeof(ACTCTXW) ||
        ((context->dwFlags & ACTCTX_FLAG_HMODULE_VALID) == 0 &&
         (context->lpSource == nullptr || *context->lpSource == u'\0'))) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    ResourceName name = ResourceName::fromId(kDefaultManifestId);
    if ((context->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) != 0 &&
        !ResourceName::fromArgument(context->lpResourceName, name)) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<const ResourceCatalogue> catalogue = catalogueFor(*context);
    if (catalogue == nullptr) {
        // The last error stays as the lookup left it.
        return INVALID_HANDLE_VALUE;
    }
    DWORD reason = 0;
    const ResourceEntry* entry =
        catalogue->find(ResourceName::fromId(RT_MANIFEST_ID), name, std::nullopt, reason);
    if (entry == nullptr) {
        return failWith(reason);
    }
    const BYTE* data = catalogue->dataOf(*entry);
    // The context owns a copy of the bytes, so it does not depend on the catalogue, whose
    // reference held here ends with this call.
    std::vector<BYTE> manifest(data, data + entry->size);
    if (!looksLikeAssemblyManifest(manifest)) {
        return failWith(ERROR_SXS_CANT_GEN_ACTCTX);
    }
    const HANDLE handle = HandleTable::process().addAs<HANDLE>(
        std::make_shared<ActivationContextObject>(std::move(manifest)));
    return handle != nullptr ? handle : failWith(ERROR_NOT_ENOUGH_MEMORY);
}

void ReleaseActCtx(HANDLE context) {
    HandleTable::process().remove<ActivationContextObject>(context);
}

BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie) {
    if (cookie == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<ActivationContextObject> object =
        HandleTable::process().find<ActivationContextObject>(context);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Relaxed order is enough: the counter only has to give distinct numbers and publishes no
    // other data.
    const ULONG_PTR issued = gNextCookie.fetch_add(1, std::memory_order_relaxed);
    // Stored before *cookie is written, so if push_back throws the caller's variable is unchanged.
    tActivations.push_back(Activation{std::move(object), issued});
    *cookie = issued;
    return TRUE;
}

BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie) {
    const auto found = std::find_if(tActivations.begin(), tActivations.end(),
                                    [&](const Activation& a) { return a.cookie == cookie; });
    // With cookies 5, 6 and 7 on the stack, 7 comes off alone; 6 is refused without the flag, and
    // with it the erase below removes 6 and 7 and leaves 5.
    const bool isTop = found != tActivations.end() && found + 1 == tActivations.end();
    const bool mayPopAbove = (flags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION) != 0;
    if (found == tActivations.end() || (!isTop && !mayPopAbove)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tActivations.erase(found, tActivations.end());
    return TRUE;
}

} // namespace win
