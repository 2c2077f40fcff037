// The clipboard's text. Reading asks the CLIPBOARD selection's owner on a
// private connection and waits with a deadline, so no nested main loop runs
// and a stuck owner cannot hold us up. Writing goes through GTK.
#include "shell/gtk/x11.hpp"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "base/text.hpp"
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

using Clock = std::chrono::steady_clock;

// How long the owner has to start answering, and to finish a long answer.
constexpr auto kAnswerDeadline = std::chrono::milliseconds(100);
constexpr auto kTransferDeadline = std::chrono::milliseconds(1000);
constexpr std::size_t kMaxText = 16 * 1024 * 1024;

struct Reader {
  Display* d = nullptr;
  Atom clipboard = None, utf8 = None, prop = None, incr = None;
};

// The next event for window `w` of one of these types, or false at the deadline.
bool wait_event(Display* d, Window w, int type, XEvent& out, Clock::time_point deadline) {
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, &out);
      if (out.type == type && out.xany.window == w) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// Reads and deletes the property; its type comes back in `type`.
bool take_property(Display* d, Window w, Atom prop, std::string& out, Atom& type) {
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, static_cast<long>(kMaxText / 4), True, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success)
    return false;
  if (data && format == 8) out.append(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  return format == 8 || type == None || items == 0;
}

std::optional<std::string> read_selection(Reader& r) {
  Display* d = r.d;
  // A window per read: a late answer to an earlier read that gave up goes to a
  // window that is gone, never into this one.
  Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, me, PropertyChangeMask);
  XConvertSelection(d, r.clipboard, r.utf8, r.prop, me, CurrentTime);
  XFlush(d);
  std::optional<std::string> text;
  auto start = Clock::now();
  XEvent ev;
  // A SelectionNotify is sent by the owner with the requestor as its window.
  if (wait_event(d, me, SelectionNotify, ev, start + kAnswerDeadline) && ev.xselection.property != None) {
    std::string data;
    Atom type = None;
    if (take_property(d, me, r.prop, data, type)) {
      if (type != r.incr) {
        text = std::move(data);
      } else {
        // ICCCM INCR: each chunk is a new value of the property, the end an
        // empty one; deleting the property asks for the next chunk.
        std::string all;
        auto deadline = start + kTransferDeadline;
        for (;;) {
          XEvent pe;
          if (!wait_event(d, me, PropertyNotify, pe, deadline)) break;
          if (pe.xproperty.atom != r.prop || pe.xproperty.state != PropertyNewValue) continue;
          std::string chunk;
          Atom ct = None;
          if (!take_property(d, me, r.prop, chunk, ct)) break;
          if (chunk.empty()) {
            text = std::move(all);
            break;
          }
          all += chunk;
          if (all.size() > kMaxText) break;
        }
      }
    }
  }
  XDestroyWindow(d, me);
  XFlush(d);
  if (!text) return std::nullopt;
  // The text ends at its first NUL.
  if (auto nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
  return to_valid_utf8(*text);
}

std::optional<std::string> read_on_private_connection() {
  static std::mutex m;
  static Reader r;
  std::lock_guard g(m);
  if (!r.d) {
    r.d = XOpenDisplay(nullptr);
    if (!r.d) return std::nullopt;
    r.clipboard = XInternAtom(r.d, "CLIPBOARD", False);
    r.utf8 = XInternAtom(r.d, "UTF8_STRING", False);
    r.prop = XInternAtom(r.d, "PELK_CLIPBOARD", False);
    r.incr = XInternAtom(r.d, "INCR", False);
  }
  return read_selection(r);
}

}  // namespace

std::optional<std::string> read_clipboard_text(App& app) {
  // While we own the clipboard our GDK connection would have to answer, and
  // it cannot while this waits: what we wrote is the answer. Once the UI
  // thread answers no more, there is none.
  using Own = std::optional<std::optional<std::string>>;
  Own own = call_on_ui<Own>(
      app,
      [&app]() -> Own {
        if (gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) != nullptr) return app.clipboard_written;
        return std::nullopt;
      },
      Own(std::optional<std::string>()));
  if (own) return *own;
  return read_on_private_connection();
}

Status write_clipboard_text(App& app, const std::string& text) {
  std::string valid = to_valid_utf8(text);
  return call_on_ui<Status>(
      app,
      [&app, valid]() -> Status {
        GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(cb, valid.c_str(), static_cast<gint>(valid.size()));
        if (gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) == nullptr)
          return fail("the clipboard could not be taken");
        // Handed to a clipboard manager when we exit, where there is one.
        gtk_clipboard_set_can_store(cb, nullptr, 0);
        app.clipboard_written = valid;
        return {};
      },
      fail(kUiGone));
}

}  // namespace pelk::shell
