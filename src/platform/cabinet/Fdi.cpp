/*
 * Puts a flat C calling form over FdiSession: FDICreate builds a session in memory from the
 * caller's allocator and returns its address as the handle. The query and copy calls pass through
 * step, which checks the handle, forwards to the session and turns exceptions into an ERF code.
 * FDIDestroy ends the session and hands the memory back through the caller's own free callback.
 */
#include "platform/cabinet/Fdi.h"

#include "platform/cabinet/FdiSession.h"
#include "platform/machine/FaultInjection.h"

#include <new>

namespace win {

namespace {

void failInto(ERF* error, FDIERROR code) noexcept {
    if (error != nullptr) {
        error->erfOper = code;
        error->erfType = 0;
        error->fError = TRUE;
    }
}

// A null handle, or one whose signature does not match, gives null, and the callers then answer
// FALSE without touching an ERF, since the record is reached through the session.
FdiSession* sessionOf(HFDI hfdi) noexcept {
    auto* session = static_cast<FdiSession*>(hfdi);
    return session != nullptr && session->isAlive() ? session : nullptr;
}

template <class F>
BOOL step(HFDI hfdi, F&& body) noexcept {
    FdiSession* session = sessionOf(hfdi);
    if (session == nullptr) {
        return FALSE;
    }
    // The exported functions are noexcept, so an exception leaving here would end the process. A
    // failed allocation inside the session's vectors or strings arrives this way.
    try {
        return body(*session) ? TRUE : FALSE;
    } catch (...) {
        failInto(session->errorRecord(), FDIERROR_ALLOC_FAIL);
        return FALSE;
    }
}

} // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int, ERF* perf) noexcept {
    if (perf != nullptr) {
        *perf = ERF{0, 0, FALSE};
    }
    if (machine::takeInjectedFailure(machine::FaultPoint::FDICreate) != 0) {
        failInto(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    if (pfnalloc == nullptr || pfnfree == nullptr || pfnopen == nullptr || pfnread == nullptr ||
        pfnwrite == nullptr || pfnclose == nullptr || pfnseek == nullptr) {
        failInto(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    void* memory = pfnalloc(sizeof(FdiSession));
    if (memory == nullptr) {
        failInto(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    try {
        auto* session =
            new (memory) FdiSession(perf, FdiSession::Callbacks{pfnalloc, pfnfree, pfnopen, pfnread,
                                                                pfnwrite, pfnclose, pfnseek});
        return session;
    } catch (...) {
        failInto(perf, FDIERROR_ALLOC_FAIL);
        // The constructor threw, so no session exists to destroy and just the raw memory goes
        // back.
        pfnfree(memory);
        return nullptr;
    }
}

BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, FDICABINETINFO* pfdici) noexcept {
    return step(hfdi, [&](FdiSession& session) { return session.isCabinet(hf, pfdici); });
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT, void* pvUser) noexcept {
    return step(hfdi, [&](FdiSession& session) {
        return session.copy(pszCabinet, pszCabPath, pfnfdin, pvUser);
    });
}

BOOL FDIDestroy(HFDI hfdi) noexcept {
    FdiSession* session = sessionOf(hfdi);
    if (session == nullptr) {
        return FALSE;
    }
    // The callback is stored inside the session, so it is copied out before the destructor runs.
    const PFNFREE release = session->releaser();
    session->~FdiSession();
    release(session);
    return TRUE;
}

} // namespace win
