// An owning COM interface pointer, as the compiler's COM support gives one:
// it holds one reference and gives it back when it goes or is replaced.
// Attach takes over a reference the caller already owns; the constructor and
// assignment from a raw pointer add one of their own.
#pragma once

#include "platform/com/Unknown.h"

#include <utility>

namespace win {

template <class Interface>
class ComPtr {
public:
    ComPtr() noexcept = default;
    explicit ComPtr(Interface* pointer) noexcept : pointer_(pointer) {
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // The pointer takes over the caller's reference.
    static ComPtr attach(Interface* pointer) noexcept {
        ComPtr owner;
        owner.pointer_ = pointer;
        return owner;
    }
    void reset() noexcept {
        if (Interface* released = std::exchange(pointer_, nullptr); released != nullptr) {
            released->Release();
        }
    }
    // Empties the pointer and answers its address, for calls that hand out
    // a new reference.
    Interface** put() noexcept {
        reset();
        return &pointer_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

} // namespace win
