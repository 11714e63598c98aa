// KlvUniquePtr: the library's unique owning pointer, moved and never copied;
// it deletes its object when it ends. UniquePtrCompare orders unique pointers
// by their objects' operator<.
#pragma once

#include <memory>
#include <utility>

template <class T>
struct UniquePtrCompare;

template <class T, class Compare = UniquePtrCompare<T>>
class KlvUniquePtr {
public:
    constexpr KlvUniquePtr() noexcept = default;
    constexpr KlvUniquePtr(std::nullptr_t) noexcept {}
    explicit KlvUniquePtr(T* object) noexcept : m_object(object) {}
    KlvUniquePtr(std::unique_ptr<T>&& object) noexcept : m_object(std::move(object)) {}
    KlvUniquePtr(KlvUniquePtr&&) noexcept = default;
    KlvUniquePtr& operator=(KlvUniquePtr&&) noexcept = default;
    KlvUniquePtr(const KlvUniquePtr&) = delete;
    KlvUniquePtr& operator=(const KlvUniquePtr&) = delete;
    ~KlvUniquePtr() = default;

    T* get() const noexcept { return m_object.get(); }
    T& operator*() const noexcept { return *m_object; }
    T* operator->() const noexcept { return m_object.get(); }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Gives up ownership without deleting the object.
    [[nodiscard]] T* release() noexcept { return m_object.release(); }
    void reset(T* object = nullptr) noexcept { m_object.reset(object); }
    void swap(KlvUniquePtr& other) noexcept { m_object.swap(other.m_object); }

private:
    std::unique_ptr<T> m_object;
};

template <class T>
struct UniquePtrCompare {
    // Empty pointers order before all others.
    template <class Compare>
    bool operator()(const KlvUniquePtr<T, Compare>& a, const KlvUniquePtr<T, Compare>& b) const {
        if (!a || !b) {
            return !a && b;
        }
        return *a < *b;
    }
};
