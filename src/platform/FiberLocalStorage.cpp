#include "platform/FiberLocalStorage.h"

#include "platform/LastError.h"
#include "platform/WinError.h"

#include <pthread.h>

namespace win {

// The index is the pthread key itself; pthread runs a key's destructor for
// each exiting thread whose value is not null, and pthread_key_delete runs
// none.
static_assert(sizeof(pthread_key_t) <= sizeof(DWORD));

DWORD FlsAlloc(PFLS_CALLBACK_FUNCTION callback) noexcept {
    pthread_key_t key{};
    if (pthread_key_create(&key, callback) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FLS_OUT_OF_INDEXES;
    }
    return static_cast<DWORD>(key);
}

LPVOID FlsGetValue(DWORD index) noexcept {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL FlsSetValue(DWORD index, LPVOID value) noexcept {
    if (index == FLS_OUT_OF_INDEXES ||
        pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL FlsFree(DWORD index) noexcept {
    if (index == FLS_OUT_OF_INDEXES || pthread_key_delete(static_cast<pthread_key_t>(index)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

} // namespace win
