// KlvSharedPtr: the library's shared owning pointer. Its 16-byte control block
// (SharedPtrInfoStruct) comes from the calling thread's pool and goes back to
// the pool of the thread that drops the last reference, so creating, copying
// and releasing take no lock.
//
// Thread contract: the reference count is a plain, non-atomic counter. All
// copies of one shared pointer (every pointer sharing one control block)
// belong to one thread at a time; they may move to another thread only
// through synchronisation of the caller's own (a lock, a queue, a join) that
// orders every earlier copy, assignment and release before the new thread's
// first use. Two threads copying or releasing copies of one pointer at once
// corrupt the count.
//
// A pointer built not owning only refers to an object kept elsewhere (a search
// key, say); its last release gives back the block and leaves the object.
// SharedPtrCompare orders shared pointers by their objects' operator<.
#pragma once

#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include <cstdint>
#include <new>
#include <utility>

template <class T>
struct SharedPtrCompare;

template <class T, class Compare = SharedPtrCompare<T>>
struct SharedPtrInfoStruct {
    T* m_pObject;
    std::uint32_t m_ulReferenceCount;
    bool m_bOwned;
};

template <class T, class Compare = SharedPtrCompare<T>>
class KlvSharedPtr {
public:
    using InfoStruct = SharedPtrInfoStruct<T, Compare>;
    static_assert(sizeof(InfoStruct) == UtilitiesDllPerThreadStorage::kSharedPtrBlockSize);

    constexpr KlvSharedPtr() noexcept = default;

    // Shares object, which the last release deletes when owned. A null object
    // gives an empty pointer. When no control block can be had the owned
    // object is deleted and std::bad_alloc propagates.
    explicit KlvSharedPtr(T* object, bool owned = true) {
        if (object == nullptr) {
            return;
        }
        try {
            void* block = UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool().AllocateFromPool(
                sizeof(InfoStruct));
            if (block == nullptr) {
                throw std::bad_alloc();
            }
            m_pInfo = ::new (block) InfoStruct{object, 1, owned};
        } catch (...) {
            if (owned) {
                delete object;
            }
            throw;
        }
    }

    KlvSharedPtr(const KlvSharedPtr& other) noexcept : m_pInfo(other.m_pInfo) {
        if (m_pInfo != nullptr) {
            ++m_pInfo->m_ulReferenceCount;
        }
    }
    KlvSharedPtr(KlvSharedPtr&& other) noexcept : m_pInfo(std::exchange(other.m_pInfo, nullptr)) {}

    KlvSharedPtr& operator=(const KlvSharedPtr& other) noexcept {
        KlvSharedPtr(other).swap(*this);
        return *this;
    }
    KlvSharedPtr& operator=(KlvSharedPtr&& other) noexcept {
        KlvSharedPtr(std::move(other)).swap(*this);
        return *this;
    }

    ~KlvSharedPtr() { release(); }

    void reset() noexcept { release(); }
    void reset(T* object, bool owned = true) { KlvSharedPtr(object, owned).swap(*this); }
    void swap(KlvSharedPtr& other) noexcept { std::swap(m_pInfo, other.m_pInfo); }

    T* get() const noexcept { return m_pInfo != nullptr ? m_pInfo->m_pObject : nullptr; }
    T& operator*() const noexcept { return *get(); }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    // How many pointers share the object; 0 for an empty pointer.
    std::uint32_t use_count() const noexcept {
        return m_pInfo != nullptr ? m_pInfo->m_ulReferenceCount : 0;
    }
    bool owns_object() const noexcept { return m_pInfo != nullptr && m_pInfo->m_bOwned; }

private:
    void release() noexcept {
        InfoStruct* info = std::exchange(m_pInfo, nullptr);
        if (info == nullptr || --info->m_ulReferenceCount != 0) {
            return;
        }
        if (info->m_bOwned) {
            delete info->m_pObject;
        }
        try {
            UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool().ReturnToPool(info,
                                                                                sizeof(InfoStruct));
        } catch (...) {
            // This thread has no storage and none can be made: the 16-byte
            // block stays unused rather than failing a release.
        }
    }

    InfoStruct* m_pInfo = nullptr;
};

template <class T>
struct SharedPtrCompare {
    // Empty pointers order before all others.
    template <class Compare>
    bool operator()(const KlvSharedPtr<T, Compare>& a, const KlvSharedPtr<T, Compare>& b) const {
        if (!a || !b) {
            return !a && b;
        }
        return *a < *b;
    }
};
