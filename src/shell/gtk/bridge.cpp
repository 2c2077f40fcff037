// The page bridge: a page posts {cmd, args} (or {cmd, bytes} for a raw bytes
// payload) to the "pelk" message handler and gets an envelope back as JSON
// text ({"ok":true,"value":…} or {"ok":false,"error":"…"}), which its shim
// parses. A command answers through its reply handle, at once or later from
// any thread; the answer goes to the page on the UI thread. The folder chooser
// answers later too.
#include <algorithm>

#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {

namespace {

struct BridgeRef {
  App* app;
  std::string label;
};

// A property of the message as JSON text; "null" when absent or not JSON.
std::string property_json(JSCValue* message, const char* name) {
  auto v = Owned<JSCValue>::take(jsc_value_object_get_property(message, name));
  std::string out = "null";
  if (v && !jsc_value_is_undefined(v.get())) {
    if (OwnedText text{jsc_value_to_json(v.get(), 0)}) out = text.get();
  }
  return out;
}

// A raw bytes payload. Typed arrays do not survive the trip from the page's
// process (they arrive as plain objects), so a page sends bytes as
// {cmd, bytes: [0-255, …]}; an ArrayBuffer or typed array is taken as well
// should one ever arrive whole. None when the message carries no bytes.
// The handler refuses every key of a bytes payload whatever it holds, so at
// most kMaxBytes of it are copied.
constexpr gsize kMaxBytes = 1 << 20;

std::optional<std::string> property_bytes(JSCValue* message, const char* name) {
  auto v = Owned<JSCValue>::take(jsc_value_object_get_property(message, name));
  std::optional<std::string> out;
  if (v && jsc_value_is_array_buffer(v.get())) {
    gsize size = 0;
    auto* data = static_cast<const char*>(jsc_value_array_buffer_get_data(v.get(), &size));
    out = std::string(data ? data : "", data ? std::min(size, kMaxBytes) : 0);
  } else if (v && jsc_value_is_typed_array(v.get())) {
    gsize count = 0;
    auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(v.get(), &count));
    out = std::string(data ? data : "", data ? std::min(jsc_value_typed_array_get_size(v.get()), kMaxBytes) : 0);
  } else if (v && jsc_value_is_array(v.get())) {
    auto len = Owned<JSCValue>::take(jsc_value_object_get_property(v.get(), "length"));
    gsize n = std::min<gsize>(static_cast<gsize>(std::max(0, jsc_value_to_int32(len.get()))), kMaxBytes);
    out.emplace();
    out->reserve(n);
    for (gsize i = 0; i < n; ++i) {
      auto e = Owned<JSCValue>::take(jsc_value_object_get_property_at_index(v.get(), static_cast<guint>(i)));
      out->push_back(static_cast<char>(jsc_value_to_int32(e.get()) & 0xff));
    }
  }
  return out;
}

std::optional<std::string> property_string(JSCValue* message, const char* name) {
  auto v = Owned<JSCValue>::take(jsc_value_object_get_property(message, name));
  std::optional<std::string> out;
  if (v && jsc_value_is_string(v.get())) {
    OwnedText text{jsc_value_to_string(v.get())};
    out = text ? text.get() : "";
  }
  return out;
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* r, BridgeRef& ref) {
  App& app = *ref.app;
  WebKitWebView* view = view_of(app, ref.label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;

  PageCall call;
  call.window_label = ref.label;
  call.page_url = uri ? uri : "";
  JSCContext* ctx = jsc_value_get_context(message);
  auto name = jsc_value_is_object(message) ? property_string(message, "cmd") : std::nullopt;
  if (!name) {
    if (is_own_page_url(call.page_url))
      send_page_reply(app, ref.label, r, ctx, error_envelope("a command needs a name"));
    return TRUE;
  }
  call.name = *name;
  if (auto bytes = property_bytes(message, "bytes")) {
    call.bytes_payload = true;
    call.args_json = std::move(*bytes);
  } else {
    call.args_json = property_json(message, "args");
  }
  if (tracing_pages()) trace_mark(ref.label, "command:" + call.name);

  // The reply and its context, held for an answer that comes later; they are
  // let go on the UI thread whichever thread drops the last share.
  struct Held {
    Owned<WebKitScriptMessageReply, ReplyRefs> reply;
    Owned<JSCContext> ctx;
  };
  std::shared_ptr<Held> held(new Held{Owned<WebKitScriptMessageReply, ReplyRefs>::share(r),
                                      Owned<JSCContext>::share(ctx)},
                             [&app](Held* h) { post_to_ui(app, [h] { delete h; }); });
  // Once the reply has gone, the page trace waits for what the page draws of it.
  auto traced = [&app, label = ref.label, name = call.name] {
    if (WebKitWebView* v = view_of(app, label)) trace_answered(v, label, name);
  };
  auto later = [&app, held, label = ref.label, traced](std::string envelope) {
    post_to_ui(app, [&app, held, label, traced, envelope = std::move(envelope)]() mutable {
      send_page_reply(app, label, held->reply.get(), held->ctx.get(), std::move(envelope), traced);
    });
  };
  BridgeReply routed = route_page_call(app, app.builder.invoke_handler, call, std::move(later));
  switch (routed.kind) {
    case BridgeReply::Kind::Ignore:
    case BridgeReply::Kind::Later:
      break;
    case BridgeReply::Kind::Answer:
      send_page_reply(app, ref.label, r, ctx, std::move(routed.envelope), traced);
      break;
    case BridgeReply::Kind::PickFolder: {
      open_folder_chooser(app, ref.label, routed.title,
                          [&app, held, label = ref.label](std::optional<std::string> folder) {
                            send_page_reply(app, label, held->reply.get(), held->ctx.get(), folder_envelope(folder));
                          });
      break;
    }
  }
  return TRUE;
}

}  // namespace

void connect_page_bridge(App& app, WebKitUserContentManager* ucm, const std::string& label) {
  // The handler is connected before the name is registered, so no message can
  // arrive unheard.
  connect_signal<on_page_message>(ucm, "script-message-with-reply-received::pelk", BridgeRef{&app, label});
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "pelk", nullptr);
}

}  // namespace pelk::shell
