// SPtr: the counted pointer to an NBaRefCount object.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "foundation/base_object.h"

template <class T>
class SPtr {
public:
    using element_type = T;

    SPtr() noexcept = default;
    SPtr(std::nullptr_t) noexcept {}
    SPtr(T* p) noexcept : ptr(p) { acquire(ptr); }
    SPtr(const SPtr& other) noexcept : ptr(other.ptr) { acquire(ptr); }
    SPtr(SPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SPtr(const SPtr<U>& other) noexcept : ptr(other.get())
    {
        acquire(ptr);
    }
    ~SPtr() { releaseRef(ptr); }

    SPtr& operator=(const SPtr& other) noexcept
    {
        assign(other.ptr);
        return *this;
    }
    SPtr& operator=(SPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
            releaseRef(old);
        }
        return *this;
    }
    SPtr& operator=(T* p) noexcept
    {
        assign(p);
        return *this;
    }
    SPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // Makes an empty pointer hold a new object; returns the object.
    T* init(T* obj) noexcept
    {
        assign(obj);
        return obj;
    }

    T* get() const noexcept { return ptr; }
    void reset() noexcept { releaseRef(std::exchange(ptr, nullptr)); }

    T& operator*() const noexcept { return *ptr; }
    T* operator->() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    friend bool operator==(const SPtr& a, const SPtr& b) noexcept { return a.ptr == b.ptr; }
    friend bool operator==(const SPtr& a, std::nullptr_t) noexcept { return a.ptr == nullptr; }
    friend bool operator==(const SPtr& a, const T* b) noexcept { return a.ptr == b; }

private:
    static void acquire(T* p) noexcept
    {
        if (p) static_cast<NBaRefCount*>(p)->addRef();
    }
    static void releaseRef(T* p) noexcept
    {
        if (p) static_cast<NBaRefCount*>(p)->release();
    }
    // The new reference is taken before the old one goes, so assigning the
    // referent already held, or one reached only through the old referent,
    // is safe; the member is updated before the old referent can be deleted.
    void assign(T* p) noexcept
    {
        if (p == ptr) return;
        acquire(p);
        T* old = std::exchange(ptr, p);
        releaseRef(old);
    }

    T* ptr = nullptr;
};
