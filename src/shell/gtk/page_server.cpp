// Serving our pages: one web context for every window, our own URL scheme
// answered from the embedded page table, decoded on every request. A viewer
// page reads its text from the scheme too: the command that makes the text
// runs on the commands' worker, and the web engine reads the finished text
// from a stream, so the UI thread neither builds nor carries it.
#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>

#include "os/log.hpp"
#include "page_policy/style_nonce.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/piece_stream.hpp"
#include "shell/gtk/web.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {

namespace {

void finish_error(WebKitURISchemeRequest* req, GIOErrorEnum code, const std::string& message) {
  OwnedError err{g_error_new_literal(G_IO_ERROR, code, message.c_str())};
  webkit_uri_scheme_request_finish_error(req, err.get());
}

// Answers a request with a body the engine reads in pieces that each reach
// the page in one message (piece_stream.hpp).
void finish_with(WebKitURISchemeRequest* req, std::string body,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  auto size = static_cast<gint64>(body.size());
  auto stream = Owned<GInputStream>::take(new_piece_stream(std::move(body)));
  auto resp = Owned<WebKitURISchemeResponse>::take(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(resp.get(), 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp.get(), h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
}

// The label of the window showing a view; empty for none of ours.
std::string label_of(App& app, WebKitWebView* view) {
  for (const auto& [label, w] : app.windows)
    if (view && w.view == GTK_WIDGET(view)) return label;
  return {};
}

struct ShownRef {
  std::string label;
};

// The viewer page marks its text block (data-shown) once it has drawn the
// first rows of its text; the trace's "drawn" mark follows that. The page's
// own steps up to then (its performance marks "viewer:<step>") come back as
// "<step> <wall-clock microseconds>" lines.
constexpr const char* kWaitShown =
    "const out = document.getElementById('out'); if (!out) return null;"
    "if (!out.hasAttribute('data-shown')) await new Promise(r => new MutationObserver((m, o) => {"
    " if (out.hasAttribute('data-shown')) { o.disconnect(); r(); } })"
    ".observe(out, { attributes: true, attributeFilter: ['data-shown'] }));"
    "return performance.getEntriesByType('mark').filter(m => m.name.startsWith('viewer:'))"
    ".map(m => `${m.name.slice(7)} ${Math.round((performance.timeOrigin + m.startTime) * 1000)}`).join('\\n');";

void on_shown(GObject* view, GAsyncResult* res, ShownRef& ref) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  g_clear_error(&err);
  if (!v || !jsc_value_is_string(v.get())) return;
  OwnedText steps{jsc_value_to_string(v.get())};
  std::string_view rest = steps ? steps.get() : "";
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) continue;
    long long at = 0;
    std::string_view digits = line.substr(space + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), at).ec != std::errc{}) continue;
    trace_mark_at(ref.label, "page:" + std::string(line.substr(0, space)), at);
  }
  trace_answered(WEBKIT_WEB_VIEW(view), ref.label, "viewer_text");
}

// A viewer's text: checked against the window that asks, made by the
// viewer_text command (on the worker), read out of its JSON on the thread that
// answered, served on the UI thread.
void answer_viewer_text(App& app, WebKitURISchemeRequest* req, const std::string& uri) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  std::string label = label_of(app, view);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  // The page has asked, whether or not it gets the text.
  if (tracing_pages() && !label.empty()) trace_mark(label, "command:viewer_text");
  auto ask = viewer_text_request(uri, label, page ? page : "");
  if (!ask) {
    os::log_error("viewer", "refused " + uri, ask.failure());
    finish_error(req, G_IO_ERROR_PERMISSION_DENIED, ask.error());
    return;
  }
  if (!app.builder.invoke_handler) {
    finish_error(req, G_IO_ERROR_NOT_SUPPORTED, "no commands");
    return;
  }
  // The request is let go on the UI thread whichever thread drops it last.
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req)),
                                               [&app](WebKitURISchemeRequest* r) {
                                                 post_to_ui(app, [r] { g_object_unref(r); });
                                               });
  Reply reply([&app, held, label](CommandAnswer a) {
    if (tracing_pages()) trace_mark(label, "made:viewer_text");
    Result<std::string> text = viewer_text_of(std::move(a));
    if (tracing_pages()) trace_mark(label, "read:viewer_text " + std::to_string(text ? text->size() : 0));
    post_to_ui(app, [&app, held, label, text = std::move(text)]() mutable {
      // A window closed meanwhile took its page's request with it.
      if (!view_of(app, label)) return;
      if (!text) {
        os::log_error("viewer", "no text for " + label, text.failure());
        finish_error(held.get(), G_IO_ERROR_FAILED, text.error());
        return;
      }
      finish_with(held.get(), std::move(*text), viewer_text_headers());
      if (!tracing_pages()) return;
      trace_mark(label, "answered:viewer_text");
      if (WebKitWebView* v = view_of(app, label))
        call_async<on_shown>(webkit_web_view_call_async_javascript_function, ShownRef{label}, v, kWaitShown, -1,
                             nullptr, nullptr, nullptr, nullptr);
    });
  });
  app.builder.invoke_handler(app, CommandCall{"viewer_text", label, false, viewer_text_args(*ask)}, std::move(reply));
}

void on_page_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& app = *static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  if (uri && is_viewer_text_url(uri)) {
    answer_viewer_text(app, req, uri);
    return;
  }
  // A fresh nonce per request; only the viewer page carries the placeholder.
  auto answer = answer_page_request(app.config, uri ? uri : "", pages::new_style_nonce());
  if (!answer) {
    finish_error(req, G_IO_ERROR_NOT_FOUND, std::string("not found: ") + (uri ? uri : ""));
    return;
  }
  finish_with(req, std::move(answer->body), answer->headers);
}

}  // namespace

WebKitWebContext* page_context(App& app) {
  if (app.web_context) return WEBKIT_WEB_CONTEXT(app.web_context.get());
  // Ephemeral: the pages keep nothing, so nothing is written under HOME.
  WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
  // The web processes see only what they need of the file system.
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(ctx, scheme.c_str(), on_page_request, &app, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, scheme.c_str());
  app.web_context = Owned<GObject>::take(G_OBJECT(ctx));
  return ctx;
}

}  // namespace pelk::shell
