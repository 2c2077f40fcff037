// Owning handles for GLib objects: a reference is released by the handle that
// holds it, never by a hand-written unref at the end of each path. Copying a
// handle takes one more reference, so a handle can ride in a callback.
#pragma once

#include <glib-object.h>
#include <gtk/gtk.h>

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

// A widget no container of ours holds (a menu, a toplevel): one reference of
// its own, and destroyed when let go, which also takes it off the screen.
// Not copied: a widget is destroyed once.
class OwnedWidget {
 public:
  OwnedWidget() = default;
  // Holds `w`, sinking a floating reference.
  static OwnedWidget hold(GtkWidget* w) {
    OwnedWidget o;
    if (w) o.w_ = Owned<GtkWidget>::take(GTK_WIDGET(g_object_ref_sink(w)));
    return o;
  }
  OwnedWidget(OwnedWidget&& other) noexcept = default;
  OwnedWidget& operator=(OwnedWidget&& other) noexcept {
    if (this != &other) {
      reset();
      w_ = std::move(other.w_);
    }
    return *this;
  }
  ~OwnedWidget() { reset(); }

  GtkWidget* get() const noexcept { return w_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(w_); }
  // Destroys the widget now.
  void reset() noexcept {
    if (w_) gtk_widget_destroy(w_.get());
    w_.reset();
  }

 private:
  Owned<GtkWidget> w_;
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
