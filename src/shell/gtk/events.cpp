// Events to the pages, and in-process listeners. An event reaches a page as
// window.__pelk_dispatch(name, payloadJsonText), with both passed as values
// (never spliced into script source). A page that has not loaded its event
// module yet, or never does (the viewer), is skipped; failures are ignored.
// Coalesced events go out at most once a frame per name, with the newest
// payload (shell/latest_delivery.hpp).
#include "base/text.hpp"
#include "os/log.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

constexpr char kDispatch[] = "if (typeof window.__pelk_dispatch === 'function') window.__pelk_dispatch(name, payload);";

void dispatch(WebKitWebView* view, const std::string& label, const std::string& name, const std::string& payload) {
  if (tracing_pages()) trace_mark(label, "event:" + name);
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // GVariant strings must be UTF-8.
  g_variant_dict_insert(&args, "name", "s", to_valid_utf8(name).c_str());
  g_variant_dict_insert(&args, "payload", "s", to_valid_utf8(payload).c_str());
  auto values = Owned<GVariant, VariantRefs>::take(g_variant_ref_sink(g_variant_dict_end(&args)));
  webkit_web_view_call_async_javascript_function(view, kDispatch, -1, values.get(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

constexpr guint kFrameMs = 16;

void dispatch_to_all(App& app, const std::string& name, const std::string& payload) {
  for (auto& [label, w] : app.windows)
    if (w.view) dispatch(WEBKIT_WEB_VIEW(w.view), label, name, payload);
}

}  // namespace

std::unique_ptr<LatestDelivery> make_event_delivery(App& app) {
  return std::make_unique<LatestDelivery>([&app](LatestDelivery::Task t) { post_to_ui(app, std::move(t)); },
                                          [](LatestDelivery::Task t) { timeout_once(kFrameMs, std::move(t)); },
                                          [&app](const std::string& name, const std::string& payload) {
                                            dispatch_to_all(app, name, payload);
                                          });
}

void emit_event(App& app, const std::string& name, const std::string& payload_json) {
  emit_event_made(app, name, [payload_json] { return payload_json; });
}

void emit_event_made(App& app, const std::string& name, std::function<std::string()> make_payload) {
  app.event_delivery->post_other([&app, name, make = std::move(make_payload)] {
    try {
      dispatch_to_all(app, name, make());
    } catch (...) {
      os::caught_exception("event", name);
    }
  });
}

void emit_event_coalesced(App& app, const std::string& name, std::function<std::optional<std::string>()> make_payload) {
  app.event_delivery->offer(name, std::move(make_payload));
}

void emit_to_window(App& app, const std::string& label, const std::string& name, const std::string& payload_json) {
  app.event_delivery->post_other([&app, label, name, payload_json] {
    if (WebKitWebView* view = view_of(app, label)) dispatch(view, label, name, payload_json);
  });
}

void listen_event(App& app, const std::string& name, std::function<void(const std::string&)> handler) {
  post_to_ui(app, [&app, name, handler] { app.listeners.emplace(name, handler); });
}

}  // namespace pelk::shell
