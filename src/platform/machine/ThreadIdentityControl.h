// Test controls for who the calling thread is: run it as SYSTEM, as another
// user of the emulated machine, as a service account, as the anonymous
// account (at the anonymous level, so it cannot open objects), or as the
// process user at low integrity. Each puts an impersonation token on the
// thread, which every access check of the stand-in and HKEY_CURRENT_USER then
// follow, and puts the thread's previous token back when it ends.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>

namespace win {
class TokenData;
class Sid;
} // namespace win

namespace win::machine {

class KELVO_API ScopedThreadIdentity {
public:
    static ScopedThreadIdentity asSystem();
    // The machine user of a Linux uid (root is an administrator).
    static ScopedThreadIdentity asLinuxUser(std::uint32_t uid);
    static ScopedThreadIdentity asLocalService();
    static ScopedThreadIdentity asNetworkService();
    static ScopedThreadIdentity asAnonymous();
    // The process user at the given integrity level (0x1000 low).
    static ScopedThreadIdentity atIntegrity(DWORD rid);

    ScopedThreadIdentity(ScopedThreadIdentity&& other) noexcept;
    ScopedThreadIdentity& operator=(ScopedThreadIdentity&&) = delete;
    ~ScopedThreadIdentity();

private:
    explicit ScopedThreadIdentity(std::shared_ptr<TokenData> token);

    std::shared_ptr<TokenData> previous_;
    bool active_ = true;
};

} // namespace win::machine
