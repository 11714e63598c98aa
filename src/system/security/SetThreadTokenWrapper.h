// Puts a given impersonation token on the calling thread only when the thread
// carries none yet, and takes it off again when the scope ends; an
// impersonation already in force is never replaced. Made, used and destroyed
// on one thread; nothing throws.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"

class KELVO_API SetThreadTokenWrapper {
public:
    SetThreadTokenWrapper() noexcept;
    // Applies the caller's token itself; the outcome shows only in the revert
    // at the end.
    explicit SetThreadTokenWrapper(win::HANDLE token);
    virtual ~SetThreadTokenWrapper();
    SetThreadTokenWrapper(const SetThreadTokenWrapper&) = delete;
    SetThreadTokenWrapper& operator=(const SetThreadTokenWrapper&) = delete;

    virtual void Dump(DumpArgs arguments) const;

    bool ApplyImpersonationToken(win::HANDLE token);
    // Applies a duplicate (SecurityImpersonation, an impersonation token),
    // or the token itself when it cannot be duplicated.
    bool DuplicateAndApplyImpersonationToken(win::HANDLE token);
    // RevertToSelf whatever this object applied; the destructor still reverts
    // when it had applied a token.
    bool RemoveImpersonationToken();

private:
    bool apply(win::HANDLE token, bool duplicate);

    bool m_applied;
};
