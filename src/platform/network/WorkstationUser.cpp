/*
 * Reports the account the calling thread acts as, in one heap block that holds the record followed
 * by its texts. NetWkstaUserGetInfo finds the account by the SID of the thread's effective token,
 * and levelZero or levelOne sizes and fills the block. NetBlocks lists the block until
 * NetApiBufferFree hands it back, so a single free releases the record and its texts together. The
 * list is shared by all threads and guarded by a mutex.
 */
#include "platform/network/WorkstationUser.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

namespace win {
namespace {

// The blocks handed out and not yet freed, so that a stray pointer given to
// NetApiBufferFree is refused rather than freed.
class NetBlocks {
public:
    static NetBlocks& instance() {
        static NetBlocks* blocks = new NetBlocks; // outlives every caller
        return *blocks;
    }
    void* allocate(std::size_t size) {
        void* block = std::calloc(1, size);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        // A block missing from the list could not be freed through release, so a failed insert
        // gives it back before the exception goes on.
        try {
            const std::lock_guard<std::mutex> hold(lock_);
            live_.insert(block);
        } catch (...) {
            std::free(block);
            throw;
        }
        return block;
    }
    bool release(void* block) noexcept {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            // The pointer is only looked up, not read through. When two threads release the same
            // block, one erases the entry and the other finds none and is refused.
            if (live_.erase(block) == 0) {
                return false;
            }
        }
        // The entry must be gone before the memory is: otherwise another thread could be given the
        // same address while it is still listed, and its new entry would be lost.
        std::free(block);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_set<void*> live_;
};

// Copies text with its zero after the record; answers where it went.
LPWSTR placeText(unsigned char*& cursor, const std::u16string& text) {
    LPWSTR placed = reinterpret_cast<LPWSTR>(cursor);
    std::memcpy(cursor, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    cursor += (text.size() + 1) * sizeof(WCHAR);
    return placed;
}

// Must agree with the step placeText takes, zero included: "Bob" is 4 units, 8 bytes.
std::size_t bytesOf(const std::u16string& text) {
    return (text.size() + 1) * sizeof(WCHAR);
}

unsigned char* levelZero(const Account& account) {
    unsigned char* block = static_cast<unsigned char*>(
        NetBlocks::instance().allocate(sizeof(WKSTA_USER_INFO_0) + bytesOf(account.name)));
    // The texts start right behind the record. Its size is a multiple of a pointer's alignment, so
    // the UTF-16 units are aligned too.
    unsigned char* cursor = block + sizeof(WKSTA_USER_INFO_0);
    auto* info = reinterpret_cast<WKSTA_USER_INFO_0*>(block);
    info->wkui0_username = placeText(cursor, account.name);
    return block;
}

unsigned char* levelOne(const Account& account) {
    const std::u16string server = AccountDirectory::machineDomain();
    // Empty, yet it takes up its zero in the block, so wkui1_oth_domains points to an empty text
    // and is not null.
    const std::u16string otherDomains;
    // The sum must include each text placed below, or placeText would write past the block.
    const std::size_t size = sizeof(WKSTA_USER_INFO_1) + bytesOf(account.name) +
                             bytesOf(account.domain) + bytesOf(otherDomains) + bytesOf(server);
    unsigned char* block = static_cast<unsigned char*>(NetBlocks::instance().allocate(size));
    unsigned char* cursor = block + sizeof(WKSTA_USER_INFO_1);
    auto* info = reinterpret_cast<WKSTA_USER_INFO_1*>(block);
    info->wkui1_username = placeText(cursor, account.name);
    info->wkui1_logon_domain = placeText(cursor, account.domain);
    info->wkui1_oth_domains = placeText(cursor, otherDomains);
    info->wkui1_logon_server = placeText(cursor, server);
    return block;
}

} // namespace

NET_API_STATUS NetWkstaUserGetInfo(LPWSTR reserved, DWORD level, unsigned char** bufptr) noexcept {
    // These functions return their error instead of setting the last error, so the injected code
    // is the result itself.
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::NetWkstaUserGetInfo)) {
        return injected;
    }
    if (bufptr == nullptr || reserved != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *bufptr = nullptr;
    if (level != 0 && level != 1) {
        return ERROR_INVALID_LEVEL;
    }
    try {
        const std::optional<Account> account =
            AccountDirectory::bySid(ThreadIdentity::effectiveToken()->user());
        if (!account) {
            return ERROR_NONE_MAPPED;
        }
        *bufptr = level == 0 ? levelZero(*account) : levelOne(*account);
        return NERR_Success;
    } catch (...) {
        // *bufptr is assigned only once the block is filled, so after an exception it still holds
        // the null set above.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetApiBufferFree(void* buffer) noexcept {
    if (buffer == nullptr) {
        return NERR_Success;
    }
    return NetBlocks::instance().release(buffer) ? NERR_Success : ERROR_INVALID_PARAMETER;
}

} // namespace win
