// ExplicitLifetime<T>: room for one process-wide object that the library
// builds at load and destroys at unload at a point of its own choosing, never
// by static construction or destruction. The holder itself is constant
// initialised and trivially destructible, so no other file's initialisation
// order can reach an object that does not exist yet or no longer exists.
#pragma once

#include <memory>
#include <new>
#include <utility>

template <class T>
class ExplicitLifetime {
public:
    constexpr ExplicitLifetime() noexcept = default;
    ExplicitLifetime(const ExplicitLifetime&) = delete;
    ExplicitLifetime& operator=(const ExplicitLifetime&) = delete;

    template <class... Args>
    T& construct(Args&&... args) {
        T* object = ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
        built_ = true;
        return *object;
    }

    void destroy() noexcept {
        if (built_) {
            built_ = false;
            std::destroy_at(&get());
        }
    }

    bool isBuilt() const noexcept { return built_; }
    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)]{};
    bool built_ = false;
};
