/*
 * Builds an activation context from a manifest resource inside a module's own file. The two cache
 * functions differ in their answer: GetMyActivationContext gives the handle,
 * CreateMyActivationContext only whether there is one. Both need a non-null cache pointer, which
 * they read first.
 */
#include "system/desktop/ActivationContextFromResource.h"

#include "platform/kernel/Module.h"
#include "platform/resources/ActivationContext.h"

#include <vector>

namespace {

constexpr win::DWORD kFirstPathBuffer = 260;
constexpr int kMostPathReads = 10;

const win::HANDLE kInvalidHandle = win::INVALID_HANDLE_VALUE;

// The module's path, read into a buffer that doubles while the path fills it,
// at most ten reads (the tenth with 133,120 characters); empty when a read
// fails.
std::vector<win::WCHAR> modulePath(win::HINSTANCE module) {
    std::vector<win::WCHAR> buffer;
    win::DWORD size = kFirstPathBuffer;
    for (int read = 1; read <= kMostPathReads; ++read, size *= 2) {
        buffer.assign(size, 0);
        // The length leaves out the closing NUL, so a length equal to size means the path was cut.
        // A path of 300 characters fills the 260 of the first read and fits the 520 of the second.
        const win::DWORD length = win::GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {
            break;
        }
    }
    return buffer;
}

} // namespace

win::HANDLE CreateActivationContextFromResource(win::HINSTANCE module,
                                                const win::WCHAR* resourceName) {
    const std::vector<win::WCHAR> path = modulePath(module);
    if (path.empty()) {
        return kInvalidHandle;
    }
    // Fields left at zero are ignored unless a flag declares them; here only the resource name
    // needs one.
    win::ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = win::ACTCTX_FLAG_RESOURCE_NAME_VALID;
    // Points into the local vector, which outlives the CreateActCtxW call.
    context.lpSource = path.data();
    context.lpResourceName = resourceName;
    return win::CreateActCtxW(&context);
}

win::HANDLE GetMyActivationContext(win::HINSTANCE module, win::HANDLE* cache) {
    if (*cache != kInvalidHandle) {
        return *cache;
    }
    *cache = CreateActivationContextFromResource(
        module, win::MAKEINTRESOURCEW(win::ISOLATIONAWARE_MANIFEST_RESOURCE_ID));
    return *cache;
}

int CreateMyActivationContext(win::HINSTANCE module, win::HANDLE* cache) {
    if (*cache != kInvalidHandle) {
        return win::TRUE;
    }
    *cache = CreateActivationContextFromResource(
        module, win::MAKEINTRESOURCEW(win::ISOLATIONAWARE_MANIFEST_RESOURCE_ID));
    return *cache != kInvalidHandle ? win::TRUE : win::FALSE;
}
