/*
 * Builds a pthread mutex inside the caller's own storage and works on it there, so a section must
 * stay at one address from initialisation to deletion.
 */
#include "platform/kernel/CriticalSection.h"

#include <pthread.h>

namespace win {
namespace {

// Both must hold for the cast in mutexOf; a platform with a larger mutex stops compiling here.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

pthread_mutex_t* mutexOf(LPCRITICAL_SECTION section) noexcept {
    return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) noexcept {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Without this type, a second entry by the owner could deadlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutexOf(section), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) noexcept {
    pthread_mutex_lock(mutexOf(section));
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) noexcept {
    pthread_mutex_unlock(mutexOf(section));
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) noexcept {
    pthread_mutex_destroy(mutexOf(section));
}

} // namespace win
