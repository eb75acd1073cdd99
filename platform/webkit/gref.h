#pragma once
// Owners of GLib references: a GObject (or a JSC value) and a GVariant,
// let go of when the owner goes.
#include <glib-object.h>

#include <utility>

namespace webbrowser {

// Owns one reference of a GObject-derived object.
template <typename T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    explicit GRef(T* owned) : p_(owned) {}
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(GRef&& o) noexcept {
        if (this != &o) reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    ~GRef() { reset(); }
    // Adds a reference of its own to an object the caller does not own.
    static GRef Share(T* borrowed) { return GRef(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr); }
    void reset(T* owned = nullptr) {
        if (p_) g_object_unref(p_);
        p_ = owned;
    }
    T* get() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Owns one reference of a GVariant: takes over the one the caller owns, or
// the floating one of a new value.
class VariantRef {
public:
    VariantRef() = default;
    explicit VariantRef(GVariant* v) : p_(v ? g_variant_take_ref(v) : nullptr) {}
    VariantRef(VariantRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    VariantRef& operator=(VariantRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
    ~VariantRef() { reset(); }
    void reset() {
        if (p_) g_variant_unref(p_);
        p_ = nullptr;
    }
    GVariant* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    GVariant* p_ = nullptr;
};

}  // namespace webbrowser
