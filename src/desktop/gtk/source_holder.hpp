// Ownership of one event source of the default main context, taken over from the id that
// g_timeout_add, g_idle_add or g_unix_signal_add returned: the source is removed when the holder
// is reset or goes. The holder keeps the source itself rather than its id, so a source that
// removed itself (its callback returned G_SOURCE_REMOVE) is seen as gone: it is never removed
// twice, nor is a later source that was given the same id.
#pragma once

#include <glib.h>
#include <utility>

namespace tramil::desktop::gtk {

class SourceHolder {
  public:
    SourceHolder() = default;
    // Right after the id was handed out, on the thread that runs the default main context.
    explicit SourceHolder(guint id)
        : source_(id != 0 ? g_main_context_find_source_by_id(nullptr, id) : nullptr) {
        if (source_ != nullptr) {
            g_source_ref(source_);
        }
    }

    SourceHolder(const SourceHolder&) = delete;
    SourceHolder& operator=(const SourceHolder&) = delete;
    SourceHolder(SourceHolder&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    SourceHolder& operator=(SourceHolder&& other) noexcept {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
        }
        return *this;
    }
    ~SourceHolder() { reset(); }

    // The source is still attached: neither removed nor gone by itself.
    explicit operator bool() const { return source_ != nullptr && !g_source_is_destroyed(source_); }

    // Removes the source, unless it is gone already. Allowed from within its own callback.
    void reset() {
        if (GSource* source = std::exchange(source_, nullptr)) {
            g_source_destroy(source);
            g_source_unref(source);
        }
    }

  private:
    GSource* source_ = nullptr;
};

} // namespace tramil::desktop::gtk
