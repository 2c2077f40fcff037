// Owning handles for GLib objects: a reference is released by the handle that
// holds it, never by a hand-written unref at the end of each path. Copying a
// handle takes one more reference, so a handle can ride in a callback.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace pelk::shell {

// How a kind of object is shared and released.
struct ObjectRefs {
  static void ref(gpointer p) { g_object_ref(p); }
  static void unref(gpointer p) { g_object_unref(p); }
};
struct BytesRefs {
  static void ref(GBytes* p) { g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};
struct VariantRefs {
  static void ref(GVariant* p) { g_variant_ref(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};

template <class T, class Refs = ObjectRefs>
class Owned {
 public:
  Owned() = default;
  // Holds a reference that the caller already owns (a new or transferred one).
  static Owned take(T* p) noexcept {
    Owned o;
    o.p_ = p;
    return o;
  }
  // Holds a reference of its own to an object someone else owns.
  static Owned share(T* p) {
    if (p) Refs::ref(p);
    return take(p);
  }

  Owned(const Owned& other) : p_(other.p_) {
    if (p_) Refs::ref(p_);
  }
  Owned(Owned&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Owned& operator=(Owned other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Owned() {
    if (p_) Refs::unref(p_);
  }

  T* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Gives the reference up to the caller.
  T* release() noexcept { return std::exchange(p_, nullptr); }
  // Lets the reference go now.
  void reset() noexcept { Owned().swap_with(*this); }

 private:
  void swap_with(Owned& other) noexcept { std::swap(p_, other.p_); }
  T* p_ = nullptr;
};

// A text GLib allocated, freed with g_free.
struct GFree {
  void operator()(void* p) const noexcept { g_free(p); }
};
using OwnedText = std::unique_ptr<char, GFree>;

// An error GLib made, freed with g_error_free.
struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using OwnedError = std::unique_ptr<GError, GErrorFree>;

}  // namespace pelk::shell
