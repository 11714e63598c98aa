/*
 * Answers which token the calling thread acts under. An impersonation token set on the thread
 * wins; otherwise all threads share one cached process token, guarded by a mutex and rebuilt when
 * the machine folder changes.
 */
#include "platform/security/ThreadIdentity.h"

#include "platform/machine/MachineFolder.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace win {
namespace {

// One slot per thread, so setting or reverting it needs no lock and leaves other threads alone.
thread_local std::shared_ptr<TokenData> tImpersonation;

struct ProcessTokenCache {
    std::mutex lock;
    std::filesystem::path folder;
    std::shared_ptr<TokenData> token;
};

ProcessTokenCache& processTokenCache() {
    // Never destroyed: threads may still ask while statics are torn down.
    static ProcessTokenCache* const cache = new ProcessTokenCache;
    return *cache;
}

} // namespace

std::u16string ThreadIdentity::currentUserSidText() {
    return effectiveToken()->user().text();
}

std::shared_ptr<TokenData> ThreadIdentity::effectiveToken() {
    if (tImpersonation != nullptr) {
        return tImpersonation;
    }
    return processToken();
}

std::shared_ptr<TokenData> ThreadIdentity::impersonationToken() noexcept {
    return tImpersonation;
}

void ThreadIdentity::setImpersonationToken(std::shared_ptr<TokenData> token) noexcept {
    tImpersonation = std::move(token);
}

std::shared_ptr<TokenData> ThreadIdentity::processToken() {
    ProcessTokenCache& cache = processTokenCache();
    const std::filesystem::path folder = MachineFolder::path();
    const std::lock_guard guard(cache.lock);
    // The folder is stored only after the token is built, so if building throws, the next call
    // tries again. Callers holding the earlier token keep it alive through their shared pointer.
    if (cache.token == nullptr || cache.folder != folder) {
        cache.token = std::make_shared<TokenData>(
            TokenData::forLinuxUser(static_cast<std::uint32_t>(::geteuid())), TokenPrimary,
            SecurityImpersonation);
        cache.folder = folder;
    }
    return cache.token;
}

} // namespace win
