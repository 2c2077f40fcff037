// Callbacks that carry their own data: the data is made with the signal
// connection, the asynchronous call or the main-loop source, and freed with
// it, never by a hand-written delete in the callback. A callback takes its
// data last, by reference:  gboolean on_delete(GtkWidget*, GdkEvent*, WinRef& ref)
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace pelk::shell {

namespace callback_detail {

template <class... T>
struct List {};

// The C function GLib calls: the callback's own parameters, then the data.
template <auto Fn, class R, class D, class... Lead>
struct Bound {
  using Data = D;
  static R call(Lead... lead, gpointer data) { return Fn(lead..., *static_cast<D*>(data)); }
  // An asynchronous call's callback runs once; its data goes after it.
  static void call_once(Lead... lead, gpointer data) {
    std::unique_ptr<D> owned(static_cast<D*>(data));
    Fn(lead..., *owned);
  }
  static void free(gpointer data, GClosure*) { delete static_cast<D*>(data); }
};

// Splits a callback's parameters into the leading ones and the data.
template <auto Fn, class R, class Lead, class... Rest>
struct Split;
template <auto Fn, class R, class... Lead, class Last>
struct Split<Fn, R, List<Lead...>, Last> {
  using type = Bound<Fn, R, std::remove_reference_t<Last>, Lead...>;
};
template <auto Fn, class R, class... Lead, class Next, class... Rest>
struct Split<Fn, R, List<Lead...>, Next, Rest...> : Split<Fn, R, List<Lead..., Next>, Rest...> {};

template <auto Fn>
struct Of;
template <class R, class... P, R (*Fn)(P...)>
struct Of<Fn> : Split<Fn, R, List<>, P...> {};

template <auto Fn>
using BoundOf = typename Of<Fn>::type;

template <class F>
struct Once {
  static gboolean run(gpointer data) {
    (*static_cast<F*>(data))();
    return G_SOURCE_REMOVE;
  }
  static void free(gpointer data) { delete static_cast<F*>(data); }
};

}  // namespace callback_detail

// Connects `Fn` to `signal` of `instance` with its own `data`, freed when the
// handler is disconnected or the instance goes.
template <auto Fn, class T>
gulong connect_signal(gpointer instance, const char* signal, T data) {
  using B = callback_detail::BoundOf<Fn>;
  static_assert(std::is_same_v<typename B::Data, T>, "the callback takes other data");
  return g_signal_connect_data(instance, signal, G_CALLBACK(&B::call), new T(std::move(data)), &B::free,
                               GConnectFlags(0));
}

// Starts an asynchronous call, `start(args..., callback, user_data)`, whose
// callback runs exactly once: `Fn` gets `data`, which is freed after it.
template <auto Fn, class T, class Start, class... Args>
void call_async(Start start, T data, Args&&... args) {
  using B = callback_detail::BoundOf<Fn>;
  static_assert(std::is_same_v<typename B::Data, T>, "the callback takes other data");
  start(std::forward<Args>(args)..., &B::call_once, static_cast<gpointer>(new T(std::move(data))));
}

// Runs `fn` once on the default main context after `ms` milliseconds; `fn`
// goes with its source.
template <class F>
guint timeout_once(guint ms, F fn, gint priority = G_PRIORITY_DEFAULT) {
  using O = callback_detail::Once<F>;
  return g_timeout_add_full(priority, ms, &O::run, new F(std::move(fn)), &O::free);
}

// Runs `fn` once when the default main context is idle.
template <class F>
guint idle_once(F fn, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  using O = callback_detail::Once<F>;
  return g_idle_add_full(priority, &O::run, new F(std::move(fn)), &O::free);
}

// Runs `fn` once in the default main context: at once where this thread owns
// it, else from an idle source (sources of one priority run in the order they
// were added).
template <class F>
void invoke_once(F fn, gint priority = G_PRIORITY_DEFAULT) {
  using O = callback_detail::Once<F>;
  g_main_context_invoke_full(nullptr, priority, &O::run, new F(std::move(fn)), &O::free);
}

}  // namespace pelk::shell
