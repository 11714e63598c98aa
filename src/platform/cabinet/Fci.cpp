/*
 * Gives the FCI calls their C form over an FciSession, whose address serves as the handle.
 * FCICreate places the session in memory from the caller's allocator and begins it. The add and
 * flush calls share one wrapper that checks the handle and turns exceptions into a FALSE answer.
 * FCIDestroy ends the session and hands its memory back through the caller's free callback.
 */
#include "platform/cabinet/Fci.h"

#include "platform/cabinet/FciSession.h"
#include "platform/machine/FaultInjection.h"

#include <new>

namespace win {

namespace {

void failInto(ERF* error, FCIERROR code) noexcept {
    if (error != nullptr) {
        error->erfOper = code;
        error->erfType = 0;
        error->fError = TRUE;
    }
}

FciSession* sessionOf(HFCI hfci) noexcept {
    auto* session = static_cast<FciSession*>(hfci);
    return session != nullptr && session->isAlive() ? session : nullptr;
}

// Runs a step; memory running out inside it is FCIERR_ALLOC_FAIL.
template <class F>
BOOL step(HFCI hfci, F&& body) noexcept {
    FciSession* session = sessionOf(hfci);
    if (session == nullptr) {
        return FALSE;
    }
    // The callers are noexcept, so an exception leaving here would terminate the process. Whatever
    // is thrown is reported as an allocation failure.
    try {
        return body(*session) ? TRUE : FALSE;
    } catch (...) {
        failInto(session->errorRecord(), FCIERR_ALLOC_FAIL);
        return FALSE;
    }
}

} // namespace

HFCI FCICreate(ERF* perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
               PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose,
               PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab,
               void* pv) noexcept {
    // Cleared once here; the later calls write the record on failure but do not reset it on
    // success.
    if (perf != nullptr) {
        *perf = ERF{0, 0, FALSE};
    }
    if (machine::takeInjectedFailure(machine::FaultPoint::FCICreate) != 0) {
        failInto(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    // pfnfcifp is left out of this test because it is optional: addFile checks it for null before
    // calling it.
    if (pfna == nullptr || pfnf == nullptr || pfnopen == nullptr || pfnread == nullptr ||
        pfnwrite == nullptr || pfnclose == nullptr || pfnseek == nullptr || pfndelete == nullptr ||
        pfnfcigtf == nullptr || pccab == nullptr) {
        failInto(perf, FCIERR_CAB_FILE);
        return nullptr;
    }
    void* memory = pfna(sizeof(FciSession));
    if (memory == nullptr) {
        failInto(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    // Stays null if the constructor throws, so the cleanup below skips end and the destructor and
    // just returns the raw memory.
    FciSession* session = nullptr;
    try {
        const FciSession::Callbacks callbacks{pfnfcifp, pfna,     pfnf,    pfnopen,   pfnread,
                                              pfnwrite, pfnclose, pfnseek, pfndelete, pfnfcigtf};
        session = new (memory) FciSession(perf, callbacks, *pccab, pv);
        // When begin answers false it has already filled the error record, so its code is kept.
        if (session->begin()) {
            return session;
        }
    } catch (...) {
        failInto(perf, FCIERR_ALLOC_FAIL);
    }
    if (session != nullptr) {
        session->end();
        session->~FciSession();
    }
    pfnf(memory);
    return nullptr;
}

BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                TCOMP typeCompress) noexcept {
    return step(hfci, [&](FciSession& session) {
        return session.addFile(pszSourceFile, pszFileName, fExecute != FALSE,
                               FciSession::Progress{pfnfcignc, pfnfcis}, pfnfcigoi, typeCompress);
    });
}

BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) noexcept {
    return step(hfci, [&](FciSession& session) {
        return session.flushFolder(FciSession::Progress{pfnfcignc, pfnfcis});
    });
}

BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc,
                     PFNFCISTATUS pfnfcis) noexcept {
    return step(hfci, [&](FciSession& session) {
        return session.flushCabinet(fGetNextCab != FALSE, FciSession::Progress{pfnfcignc, pfnfcis});
    });
}

BOOL FCIDestroy(HFCI hfci) noexcept {
    FciSession* session = sessionOf(hfci);
    if (session == nullptr) {
        return FALSE;
    }
    // Read out first, because the session that holds the callback is destroyed before its memory
    // is freed.
    const PFNFCIFREE release = session->releaser();
    // A throw while ending must not keep the destructor and the release from running.
    try {
        session->end();
    } catch (...) {
    }
    session->~FciSession();
    release(session);
    return TRUE;
}

} // namespace win
