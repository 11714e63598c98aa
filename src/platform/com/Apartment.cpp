/*
 * Tracks COM apartments with a thread-local record per thread and process-wide atomics for what
 * other threads need to know: how many threads hold the MTA and which thread holds the main STA.
 * CoInitializeEx touches the atomics on a thread's first entry and CoUninitialize on its last
 * exit; nested calls change the thread's own counter alone. The queries combine both, since a
 * thread with no entry of its own still counts as being in the MTA while another thread holds it.
 */
#include "platform/com/Apartment.h"

#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include <atomic>
#include <thread>

namespace win {
namespace {

enum class Kind { None, SingleThreaded, MultiThreaded };

// The entry count is above zero exactly while kind is not None.
struct ThreadApartment {
    Kind kind = Kind::None;
    unsigned entries = 0;
};

thread_local ThreadApartment tApartment;

// Threads that hold the MTA, for the implicit MTA of the others.
std::atomic<unsigned> gMultiThreadedThreads{0};
// The thread that holds the main STA; default-constructed: none.
std::atomic<std::thread::id> gMainSta{};

constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

void enter(Kind kind) {
    tApartment.kind = kind;
    if (kind == Kind::MultiThreaded) {
        gMultiThreadedThreads.fetch_add(1);
        return;
    }
    // The exchange succeeds only while no thread holds the main STA, so later STA threads stay
    // ordinary ones.
    std::thread::id none{};
    gMainSta.compare_exchange_strong(none, std::this_thread::get_id());
}

void leave() {
    if (tApartment.kind == Kind::MultiThreaded) {
        gMultiThreadedThreads.fetch_sub(1);
    } else {
        // An STA thread that is not the main one fails this exchange and leaves the holder in
        // place.
        std::thread::id self = std::this_thread::get_id();
        gMainSta.compare_exchange_strong(self, std::thread::id{});
    }
    tApartment.kind = Kind::None;
}

} // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::CoInitializeEx);
        injected != 0) {
        return static_cast<HRESULT>(injected);
    }
    // Flags of 0x6 pass and ask for an STA, while 0x10 lies outside the mask and is refused.
    if (reserved != nullptr || (flags & ~kKnownFlags) != 0) {
        return E_INVALIDARG;
    }
    const Kind wanted =
        (flags & COINIT_APARTMENTTHREADED) != 0 ? Kind::SingleThreaded : Kind::MultiThreaded;
    if (tApartment.kind == Kind::None) {
        enter(wanted);
        tApartment.entries = 1;
        return S_OK;
    }
    if (tApartment.kind != wanted) {
        return RPC_E_CHANGED_MODE;
    }
    ++tApartment.entries;
    return S_FALSE;
}

void CoUninitialize() noexcept {
    // Without this check an unbalanced call would wrap the unsigned count.
    if (tApartment.entries == 0) {
        return;
    }
    if (--tApartment.entries == 0) {
        leave();
    }
}

HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) noexcept {
    if (type == nullptr || qualifier == nullptr) {
        return E_INVALIDARG;
    }
    *qualifier = APTTYPEQUALIFIER_NONE;
    switch (tApartment.kind) {
    case Kind::SingleThreaded:
        *type = gMainSta.load() == std::this_thread::get_id() ? APTTYPE_MAINSTA : APTTYPE_STA;
        return S_OK;
    case Kind::MultiThreaded:
        *type = APTTYPE_MTA;
        return S_OK;
    case Kind::None:
        break;
    }
    if (gMultiThreadedThreads.load() > 0) {
        *type = APTTYPE_MTA;
        *qualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
        return S_OK;
    }
    *type = APTTYPE_CURRENT;
    return CO_E_NOTINITIALIZED;
}

bool threadHasApartment() noexcept {
    return tApartment.kind != Kind::None || gMultiThreadedThreads.load() > 0;
}

} // namespace win
