// The stand-in's IBidiSpl: bound to one local queue (by its store id, so a
// rename keeps the binding), it answers a request from the queue's stored
// bidi values.
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/Bidi.h"
#include "platform/spooler/BidiRequestObject.h"
#include "platform/spooler/PrinterAccess.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace win::spooler {
namespace {

// Holds nothing but the id of the bound queue. BindDevice sets it once the access check passes,
// SendRecv uses it to look up the stored value and hands that to the request, and UnbindDevice
// clears it. Each method calls enterSpoolerCall before checking its arguments, so refused calls
// pass through it too.
class BidiSplObject final : public SingleInterfaceObject<IBidiSpl> {
public:
    HRESULT BindDevice(LPCWSTR deviceName, DWORD access) noexcept override;
    HRESULT UnbindDevice() noexcept override;
    HRESULT SendRecv(LPCWSTR action, IBidiRequest* request) noexcept override;

private:
    // The queue's store id; 0 when unbound.
    std::int64_t queue_ = 0;
};

ACCESS_MASK queueRightsFor(DWORD bidiAccess) noexcept {
    // BindDevice has already refused every value but the two, so the rest is BIDI_ACCESS_USER.
    return bidiAccess == BIDI_ACCESS_ADMINISTRATOR ? PRINTER_ACCESS_ADMINISTER : PRINTER_ACCESS_USE;
}

HRESULT BidiSplObject::BindDevice(LPCWSTR deviceName, DWORD access) noexcept {
    machine::enterSpoolerCall("BindDevice");
    if (deviceName == nullptr) {
        return E_POINTER;
    }
    if (access != BIDI_ACCESS_ADMINISTRATOR && access != BIDI_ACCESS_USER) {
        return E_INVALIDARG;
    }
    // Given up before the lookup, so a failure from here on leaves the object unbound; arguments
    // refused above leave the earlier binding in place.
    queue_ = 0;
    try {
        std::int64_t queue = 0;
        std::vector<BYTE> security;
        if (const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
                return store.queueAccess(deviceName, queue, security);
            });
            error != 0) {
            return HRESULT_FROM_WIN32(error);
        }
        ACCESS_MASK granted = 0;
        if (const DWORD error = PrinterAccess::check(security, queueRightsFor(access), granted);
            error != 0) {
            return HRESULT_FROM_WIN32(error);
        }
        // Kept only now, so queue_ never takes the id of a queue whose access check failed.
        queue_ = queue;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT BidiSplObject::UnbindDevice() noexcept {
    machine::enterSpoolerCall("UnbindDevice");
    if (queue_ == 0) {
        return E_HANDLE;
    }
    queue_ = 0;
    return S_OK;
}

HRESULT BidiSplObject::SendRecv(LPCWSTR action, IBidiRequest* request) noexcept {
    machine::enterSpoolerCall("SendRecv");
    if (action == nullptr || request == nullptr) {
        return E_POINTER;
    }
    BidiRequestObject* ours = BidiRequestObject::of(request);
    // The action is compared by content and with case, so "get" is refused. The null test must
    // stand before the schema() call, as of() gives null for a foreign request.
    if (std::u16string_view(action) != BIDI_ACTION_GET || ours == nullptr ||
        ours->schema().empty()) {
        return E_INVALIDARG;
    }
    if (queue_ == 0) {
        return E_HANDLE;
    }
    try {
        std::optional<BidiValueRecord> value;
        const DWORD error = SpoolerStore::with(
            [&](SpoolerStore& store) { return store.bidiValue(queue_, ours->schema(), value); });
        // The queue was bound but is no longer in the store, which is reported like having no
        // binding.
        if (error == ERROR_INVALID_PRINTER_NAME) {
            return E_HANDLE;
        }
        if (error != 0) {
            return HRESULT_FROM_WIN32(error);
        }
        std::vector<BidiValueRecord> items;
        // Without a stored value the send still succeeds with an empty list, which clears earlier
        // answers and makes GetEnumCount give 0.
        if (value) {
            items.push_back(std::move(*value));
        }
        ours->answer(std::move(items));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace

IUnknown* createBidiSpl() {
    return new BidiSplObject();
}

} // namespace win::spooler
