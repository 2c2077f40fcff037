// Events to the pages, and in-process listeners. An event reaches a page as
// window.__pelk_dispatch(name, payloadJsonText), with both passed as values
// (never spliced into script source). A page that has not loaded its event
// module yet, or never does (the viewer), is skipped; failures are ignored.
#include "base/text.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

constexpr char kDispatch[] =
    "if (typeof window.__pelk_dispatch === 'function') window.__pelk_dispatch(name, payload);";

void dispatch(WebKitWebView* view, const std::string& label, const std::string& name, const std::string& payload) {
  if (tracing_pages()) trace_mark(label, "event:" + name);
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // GVariant strings must be UTF-8.
  g_variant_dict_insert(&args, "name", "s", to_valid_utf8(name).c_str());
  g_variant_dict_insert(&args, "payload", "s", to_valid_utf8(payload).c_str());
  GVariant* values = g_variant_ref_sink(g_variant_dict_end(&args));
  webkit_web_view_call_async_javascript_function(view, kDispatch, -1, values, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  g_variant_unref(values);
}

}  // namespace

void emit_event(App& app, const std::string& name, const std::string& payload_json) {
  post_to_ui(app, [&app, name, payload_json] {
    for (auto& [label, w] : app.windows)
      if (w.view) dispatch(WEBKIT_WEB_VIEW(w.view), label, name, payload_json);
  });
}

void emit_to_window(App& app, const std::string& label, const std::string& name, const std::string& payload_json) {
  post_to_ui(app, [&app, label, name, payload_json] {
    if (WebKitWebView* view = view_of(app, label)) dispatch(view, label, name, payload_json);
  });
}

void listen_event(App& app, const std::string& name, std::function<void(const std::string&)> handler) {
  post_to_ui(app, [&app, name, handler] { app.listeners.emplace(name, handler); });
}

}  // namespace pelk::shell
