#pragma once
// IUnknown, a smart pointer for it, and the reference count every object of
// ours keeps.
#include <atomic>
#include <utility>

#include "platform/com/guid.h"
#include "platform/winerror.h"

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Wraps a pointer that already carries a reference for us.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // QueryInterface into another pointer type.
    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out->put_void());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

namespace com {

// Live objects and server locks of this module, for DllCanUnloadNow. Each
// module links its own copy, so the count is the module's own.
void ModuleAddRef();
void ModuleRelease();
long ModuleCount();

// Reference counting for an object of ours: counts itself in the module
// while it lives. Derive from it beside the interfaces, then
//   ULONG AddRef() override { return RefCount::AddRefImpl(); }
//   ULONG Release() override { return RefCount::ReleaseImpl(this); }
class RefCount {
public:
    RefCount() { ModuleAddRef(); }
    virtual ~RefCount() { ModuleRelease(); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

protected:
    ULONG AddRefImpl() { return ++refs_; }
    template <typename Self>
    ULONG ReleaseImpl(Self* self) {
        ULONG r = --refs_;
        if (r == 0) delete self;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Makes a new object with its one initial reference held by the pointer.
template <typename T, typename... Args>
ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>::Attach(new T(std::forward<Args>(args)...));
}

}  // namespace com
