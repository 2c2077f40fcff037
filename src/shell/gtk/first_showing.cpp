// The see-through windows' first showing, done at start where no one sees it.
//
// The first time a see-through page shows, the engine sets up its compositing
// (its buffers, the software rasterizer's first drawings) before the page's
// frames reach the window, and it paints each kind of drawing (glass, glows,
// shadows, pictograms) slowly the first time: the first summon showed its
// ring several times later than the ones after it. So once a hidden window's
// page has loaded, the window is shown once off the screen, as an
// override-redirect window (no window manager places it, focuses it or lists
// it), while the page warms up (the wheel draws a sample ring and takes it
// away again) and draws a few frames, and hidden again at the position it
// had. Meanwhile the window counts as hidden: any operation on it (windows.cpp
// looks it up first) ends the showing at once and then acts as on a hidden
// window. The desktop beneath is not read for it (backdrop.cpp reads it only
// when the program shows a window), and a window that has shown before is
// left alone.
#include "shell/gtk/first_showing.hpp"

#include <memory>
#include <string>

#include "os/log.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

// How long the page may take to draw its frames before the showing ends anyway.
constexpr guint kLongestShowingMs = 10000;

// What the page does while shown: once its scripts have run (the view says
// it has loaded before a page's modules may have run), a page that has a
// warm-up (the wheel's draws a sample ring and puts itself back as it was)
// runs it, so the engine has painted what a summon shows; then the page draws
// a few frames as it is, and the window's last frame is the page as it loaded.
constexpr const char* kShowing =
    "if (document.readyState !== 'complete')"
    "  await new Promise(r => window.addEventListener('load', () => r(), { once: true }));"
    "if (typeof globalThis.__pelk_warm_up === 'function') await globalThis.__pelk_warm_up();"
    "for (let i = 0; i < 4; i++) await new Promise(r => requestAnimationFrame(() => r())); return true;";

struct FirstShowing {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool mapped_before = false;  // the program has shown the window
  bool under_way = false;
  unsigned showings = 0;  // an answer for an earlier showing is dropped
  GdkPoint was{};         // the window's position before the showing
};
using Shared = std::shared_ptr<FirstShowing>;

constexpr char kFirstShowingKey[] = "pelk-first-showing";

std::string label_of(GtkWidget* window) {
  const char* role = gtk_window_get_role(GTK_WINDOW(window));
  return role ? role : "";
}

void end(FirstShowing& f) {
  if (!f.under_way) return;
  f.under_way = false;
  gtk_widget_hide(f.window);
  if (GdkWindow* gw = gtk_widget_get_window(f.window)) gdk_window_set_override_redirect(gw, FALSE);
  gtk_window_move(GTK_WINDOW(f.window), f.was.x, f.was.y);
  trace_mark(label_of(f.window), "off-screen done");
}

struct Answer {
  Shared showing;
  unsigned showings;
};

void on_frames(GObject* view, GAsyncResult* res, Answer& a) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  if (err) os::log(os::LogLevel::Warning, "first showing", err->message);
  g_clear_error(&err);
  if (a.showings == a.showing->showings) end(*a.showing);
}

void start(const Shared& f) {
  GdkWindow* gw = gtk_widget_get_window(f->window);
  if (!gw || f->mapped_before || f->under_way || gtk_widget_get_visible(f->window)) return;
  gtk_window_get_position(GTK_WINDOW(f->window), &f->was.x, &f->was.y);
  gdk_window_set_override_redirect(gw, TRUE);
  // Wholly above and left of the screen, which starts at 0, 0.
  int w = 0, h = 0;
  gtk_widget_get_size_request(gtk_bin_get_child(GTK_BIN(f->window)), &w, &h);
  gtk_window_move(GTK_WINDOW(f->window), -(w + 100), -(h + 100));
  f->under_way = true;
  unsigned showing = ++f->showings;
  trace_mark(label_of(f->window), "off-screen");
  gtk_widget_show_all(f->window);
  call_async<on_frames>(webkit_web_view_call_async_javascript_function, Answer{f, showing}, f->view, kShowing, -1,
                        nullptr, nullptr, nullptr, nullptr);
  timeout_once(kLongestShowingMs, [f, showing] {
    if (showing == f->showings) end(*f);
  });
}

void on_map(GtkWidget*, Shared& f) {
  if (!f->under_way) f->mapped_before = true;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Shared& f) {
  if (event == WEBKIT_LOAD_FINISHED) start(f);
}

}  // namespace

void show_first_off_screen(GtkWidget* window, WebKitWebView* view) {
  auto f = std::make_shared<FirstShowing>();
  f->window = window;
  f->view = view;
  g_object_set_data_full(G_OBJECT(window), kFirstShowingKey, new Shared(f),
                         [](gpointer p) { delete static_cast<Shared*>(p); });
  connect_signal<on_map>(window, "map", f);
  connect_signal<on_load_changed>(view, "load-changed", f);
}

void end_off_screen_showing(GtkWidget* window) {
  auto* f = static_cast<Shared*>(g_object_get_data(G_OBJECT(window), kFirstShowingKey));
  if (f && *f) end(**f);
}

}  // namespace pelk::shell
