// Ownership of one GObject reference.
#pragma once

#include <glib-object.h>
#include <utility>

namespace tramil::desktop::gtk {

// Holds one reference or null and releases it when destroyed. It moves but does not copy, so each
// reference is released once; adopt() adds none, share() adds one.
template <class T> class GObjectRef {
  public:
    GObjectRef() = default;
    // Takes over a reference the caller already owns.
    static GObjectRef adopt(T* object) { return GObjectRef(object); }
    // Adds a reference of its own.
    static GObjectRef share(T* object) {
        // Null gives an empty holder, since g_object_ref needs a real object.
        return GObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }

    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        // Without this test, moving a holder onto itself would release its object.
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~GObjectRef() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_ != nullptr) {
            // The member is emptied before the unref, so code run by the object's disposal finds
            // this holder already empty.
            g_object_unref(std::exchange(object_, nullptr));
        }
    }

  private:
    explicit GObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

} // namespace tramil::desktop::gtk
