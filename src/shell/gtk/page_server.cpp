// Serving our pages: one web context for every window, our own URL scheme
// answered from the embedded page table, decoded on every request.
#include <libsoup/soup.h>

#include "page_policy/style_nonce.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {

namespace {

void on_page_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& app = *static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  // A fresh nonce per request; only the viewer page carries the placeholder.
  auto answer = answer_page_request(app.config, uri ? uri : "", pages::new_style_nonce());
  if (!answer) {
    OwnedError err{g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "")};
    webkit_uri_scheme_request_finish_error(req, err.get());
    return;
  }
  gsize size = answer->body.size();
  auto bytes = Owned<GBytes, BytesRefs>::take(g_bytes_new_take(g_memdup2(answer->body.data(), size), size));
  auto stream = Owned<GInputStream>::take(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto resp = Owned<WebKitURISchemeResponse>::take(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(resp.get(), 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp.get(), h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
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
