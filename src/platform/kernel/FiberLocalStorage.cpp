/*
 * Maps each fiber-local index directly onto a pthread key, so values and exit callbacks are kept
 * by pthread and there is no table here. An index from FlsAlloc serves the get and set calls in
 * each thread until FlsFree deletes the key. Errors that pthread returns pass through
 * translateErrno into the last error.
 */
#include "platform/kernel/FiberLocalStorage.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"

#include <pthread.h>

namespace win {

// The index is the pthread key itself; pthread runs a key's destructor for
// each exiting thread whose value is not null, and pthread_key_delete runs
// none.
static_assert(sizeof(pthread_key_t) <= sizeof(DWORD));

DWORD FlsAlloc(PFLS_CALLBACK_FUNCTION callback) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::FlsAlloc)) {
        return FLS_OUT_OF_INDEXES;
    }
    pthread_key_t key{};
    // pthread functions return their error number instead of setting errno. A null callback is
    // allowed and makes a key without a destructor.
    if (const int error = pthread_key_create(&key, callback); error != 0) {
        SetLastError(translateErrno(error));
        return FLS_OUT_OF_INDEXES;
    }
    return static_cast<DWORD>(key);
}

LPVOID FlsGetValue(DWORD index) noexcept {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL FlsSetValue(DWORD index, LPVOID value) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::FlsSetValue)) {
        return FALSE;
    }
    // The failure value of FlsAlloc is refused before it reaches pthread, so an unchecked failed
    // allocation is reported as an invalid parameter.
    if (index == FLS_OUT_OF_INDEXES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (const int error = pthread_setspecific(static_cast<pthread_key_t>(index), value);
        error != 0) {
        SetLastError(translateErrno(error));
        return FALSE;
    }
    return TRUE;
}

BOOL FlsFree(DWORD index) noexcept {
    if (index == FLS_OUT_OF_INDEXES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Deleting the key leaves the stored values alone; whatever they point to remains the callers'
    // to release.
    if (const int error = pthread_key_delete(static_cast<pthread_key_t>(index)); error != 0) {
        SetLastError(translateErrno(error));
        return FALSE;
    }
    return TRUE;
}

} // namespace win
