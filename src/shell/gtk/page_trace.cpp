// A trace of the pages for the start-up benchmark and the desktop tests: with
// PELK_TRACE_PAGES set, each page window prints to standard error when its
// page has loaded, when it was first painted (two animation frames after it
// was shown), each time the wheel page has drawn a ring ("drawn", two frames
// after the redraw) and the name of each command it sends, with the
// wall-clock time in microseconds:  pelk-trace <window> <what> <time>
// A see-through page's view marks "held" when its window maps and its
// drawing is held back, and "shown" when the hold is lifted (page_view.cpp).
// Two animation frames after each answer to a command (for the panel: after
// it has lifted its stale mark) it prints "drawn:<command>": what the page
// drew from the answer is on screen. With
// PELK_TRACE_PAGES=text it then also prints the page's visible text on one
// line (line breaks as " | "):  pelk-trace-text <window> <text>
// A viewer's text adds its own steps (page_server.cpp): "made:viewer_text"
// and "read:viewer_text <bytes>" when the command's answer is there and read
// out of its JSON, "answered:viewer_text" when it is handed to the engine,
// and, once the first rows are shown, the page's steps as "page:<step>" with
// the times the page noted them.
#include <cstdio>

#include "os/os.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

struct TraceRef {
  std::string label;
};

void on_painted(GObject* view, GAsyncResult* res, TraceRef& ref) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  if (v) trace_mark(ref.label, "painted");
  g_clear_error(&err);
}

// The wheel page marks each drawn ring on its `wheel` box (data-drawn, set two
// animation frames after the redraw); one pending wait per view reports it.
constexpr const char* kWaitDrawn =
    "const w = document.getElementById('wheel'); if (!w) return false;"
    "await new Promise(r => new MutationObserver((m, o) => { o.disconnect(); r(); })"
    ".observe(w, { attributes: true, attributeFilter: ['data-drawn'] })); return true;";

void wait_drawn(WebKitWebView* view, TraceRef ref);

void on_drawn(GObject* view, GAsyncResult* res, TraceRef& ref) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  bool again = v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
  if (again) trace_mark(ref.label, "drawn");
  g_clear_error(&err);
  if (again) wait_drawn(WEBKIT_WEB_VIEW(view), std::move(ref));
}

void wait_drawn(WebKitWebView* view, TraceRef ref) {
  call_async<on_drawn>(webkit_web_view_call_async_javascript_function, std::move(ref), view, kWaitDrawn, -1, nullptr,
                       nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, TraceRef& ref) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace_mark(ref.label, "loaded");
  // Animation frames run only once the window is shown.
  call_async<on_painted>(webkit_web_view_call_async_javascript_function, TraceRef{ref.label}, view,
                         "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return true;",
                         -1, nullptr, nullptr, nullptr, nullptr);
  wait_drawn(view, TraceRef{ref.label});
  // Once only; `ref` goes with the handler.
  g_signal_handlers_disconnect_by_data(view, &ref);
}

struct AnswerRef {
  std::string label;
  std::string command;
};

bool tracing_text() {
  static const bool enabled = os::get_env("PELK_TRACE_PAGES").value_or("") == "text";
  return enabled;
}

void on_answer_drawn(GObject* view, GAsyncResult* res, AnswerRef& ref) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  if (v) {
    trace_mark(ref.label, "drawn:" + ref.command);
    if (tracing_text() && jsc_value_is_string(v.get())) {
      OwnedText text{jsc_value_to_string(v.get())};
      std::string line = text ? text.get() : "";
      std::string flat;
      for (char c : line) {
        if (c == '\n')
          flat += " | ";
        else if (c != '\r')
          flat += c;
      }
      std::fprintf(stderr, "pelk-trace-text %s %s\n", ref.label.c_str(), flat.c_str());
      std::fflush(stderr);
    }
  } else if (err) {
    std::fprintf(stderr, "pelk-trace-error %s %s\n", ref.label.c_str(), err->message);
  }
  g_clear_error(&err);
}

// Two frames after the answer, what the page drew from it is on screen; a
// page that keeps what it drew out of sight while it is out of date (the
// panel, `data-stale` on the document's element) shows it once the mark is
// gone, and no later than two seconds on.
constexpr const char* kAfterAnswer =
    "const frames = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "await frames();"
    "const top = document.documentElement;"
    "if (top.hasAttribute('data-stale')) {"
    "  await Promise.race([new Promise(r => setTimeout(r, 2000)), new Promise(r => new MutationObserver((m, o) => {"
    "    if (!top.hasAttribute('data-stale')) { o.disconnect(); r(); }"
    "  }).observe(top, { attributes: true, attributeFilter: ['data-stale'] }))]);"
    "  await frames();"
    "}"
    "return text !== '' && document.body ? document.body.innerText : '';";

}  // namespace

void trace_answered(WebKitWebView* view, const std::string& label, const std::string& command) {
  if (!tracing_pages()) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "text", "s", tracing_text() ? "yes" : "");
  auto values = Owned<GVariant, VariantRefs>::take(g_variant_ref_sink(g_variant_dict_end(&args)));
  // Queued behind the answer, so the page's handling of it has run by then.
  call_async<on_answer_drawn>(webkit_web_view_call_async_javascript_function, AnswerRef{label, command}, view,
                              kAfterAnswer, -1, values.get(), nullptr, nullptr, nullptr);
}

bool tracing_pages() {
  static const bool enabled = os::get_env("PELK_TRACE_PAGES").has_value();
  return enabled;
}

void trace_mark(const std::string& label, const std::string& what) {
  trace_mark_at(label, what, static_cast<long long>(g_get_real_time()));
}

void trace_mark_at(const std::string& label, const std::string& what, long long time) {
  if (!tracing_pages()) return;
  std::fprintf(stderr, "pelk-trace %s %s %lld\n", label.c_str(), what.c_str(), time);
  std::fflush(stderr);
}

void trace_page_load(App&, WebKitWebView* view, const std::string& label) {
  if (!tracing_pages()) return;
  connect_signal<on_load_changed>(view, "load-changed", TraceRef{label});
}

}  // namespace pelk::shell
