#pragma once
// Owning handle for GObject references: unref on destruction, no implicit copies.

#include <glib-object.h>

#include <utility>

namespace platform {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    /// Takes over a reference the caller owns (a "transfer full" result).
    explicit GObjectPtr(T* owned) : ptr_(owned) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    ~GObjectPtr() { reset(); }

    /// Adds a reference to an object the caller does not own.
    static GObjectPtr ref(T* borrowed) {
        return GObjectPtr(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr);
    }

    void reset(T* owned = nullptr) {
        if (ptr_) g_object_unref(ptr_);
        ptr_ = owned;
    }
    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

}  // namespace platform
