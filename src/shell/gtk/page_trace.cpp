// A trace of the pages for the start-up benchmark and the desktop tests: with
// PELK_TRACE_PAGES set, each page window prints to standard error when its
// page has loaded, when it was first painted (two animation frames after it
// was shown) and the name of each command it sends, with the wall-clock time
// in microseconds:  pelk-trace <window> <what> <time>
#include <cstdio>
#include <cstdlib>

#include "os/os.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

struct TraceRef {
  std::string label;
};

void on_painted(GObject* view, GAsyncResult* res, gpointer data) {
  auto* ref = static_cast<TraceRef*>(data);
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  if (v) trace_mark(ref->label, "painted");
  g_clear_error(&err);
  delete ref;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* ref = static_cast<TraceRef*>(data);
  trace_mark(ref->label, "loaded");
  // Animation frames run only once the window is shown.
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return true;", -1,
      nullptr, nullptr, nullptr, nullptr, on_painted, new TraceRef{ref->label});
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
}

}  // namespace

bool tracing_pages() {
  static const bool enabled = os::get_env("PELK_TRACE_PAGES").has_value();
  return enabled;
}

void trace_mark(const std::string& label, const std::string& what) {
  if (!tracing_pages()) return;
  std::fprintf(stderr, "pelk-trace %s %s %lld\n", label.c_str(), what.c_str(),
               static_cast<long long>(g_get_real_time()));
  std::fflush(stderr);
}

void trace_page_load(App&, WebKitWebView* view, const std::string& label) {
  if (!tracing_pages()) return;
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new TraceRef{label},
                        [](gpointer d, GClosure*) { delete static_cast<TraceRef*>(d); }, GConnectFlags(0));
}

}  // namespace pelk::shell
