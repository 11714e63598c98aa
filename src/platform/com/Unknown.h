// The root interface of every COM object of the stand-in, and a base that
// implements it for objects with one interface: a thread-safe reference count
// that starts at 1 for the creator, and QueryInterface for IUnknown and the
// object's interface (Interface::kIid). Interfaces are released, never
// deleted: their destructors are protected.
#pragma once

#include "platform/WinError.h"
#include "platform/com/Guid.h"

#include <atomic>

namespace win {

struct IUnknown {
    static constexpr IID kIid = {
        0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // E_POINTER for a null object, E_NOINTERFACE (and *object null) for an
    // interface the object does not have; on success one reference is added.
    virtual HRESULT QueryInterface(REFIID iid, void** object) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    // The count left; the object is gone when it reaches 0.
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::kIid;

template <class Interface>
class SingleInterfaceObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == Interface::kIid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return references_.fetch_add(1) + 1; }
    ULONG Release() noexcept override {
        const ULONG left = references_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    SingleInterfaceObject() = default;
    virtual ~SingleInterfaceObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

} // namespace win
