// Captures the calling thread's impersonation token when it is made, so that
// the caller can put it back on the thread later; changes nothing until
// SetThreadToken is called. Owns the captured token; nothing throws.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"

class KELVO_API ThreadTokenManager {
public:
    ThreadTokenManager();
    virtual ~ThreadTokenManager();
    ThreadTokenManager(const ThreadTokenManager&) = delete;
    ThreadTokenManager& operator=(const ThreadTokenManager&) = delete;

    virtual void Dump(DumpArgs arguments) const;

    // Puts the captured token back on the thread; false when none was captured.
    bool SetThreadToken();
    static bool IsThisThreadImpersonating();

private:
    win::HANDLE m_token;
};
