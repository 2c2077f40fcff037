// The page bridge: a page posts {cmd, args} to the "pelk" message handler and
// gets an envelope back ({ok, value} or {ok, error}). Commands are answered on
// the UI thread in the order they arrive; the folder chooser answers later.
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

void free_bridge_ref(gpointer data, GClosure*) { delete static_cast<BridgeRef*>(data); }

struct ReplyRefs {
  static void ref(WebKitScriptMessageReply* r) { webkit_script_message_reply_ref(r); }
  static void unref(WebKitScriptMessageReply* r) { webkit_script_message_reply_unref(r); }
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

std::optional<std::string> property_string(JSCValue* message, const char* name) {
  auto v = Owned<JSCValue>::take(jsc_value_object_get_property(message, name));
  std::optional<std::string> out;
  if (v && jsc_value_is_string(v.get())) {
    OwnedText text{jsc_value_to_string(v.get())};
    out = text ? text.get() : "";
  }
  return out;
}

void reply(WebKitScriptMessageReply* r, JSCContext* ctx, const std::string& envelope) {
  auto value = Owned<JSCValue>::take(jsc_value_new_from_json(ctx, envelope.c_str()));
  if (!value || jsc_context_get_exception(ctx)) {
    // A handler's answer that is not JSON text never reaches the page as such.
    jsc_context_clear_exception(ctx);
    value = Owned<JSCValue>::take(
        jsc_value_new_from_json(ctx, error_envelope("the command's answer is not JSON").c_str()));
  }
  webkit_script_message_reply_return_value(r, value.get());
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* r, gpointer data) {
  auto* ref = static_cast<BridgeRef*>(data);
  App& app = *ref->app;
  WebKitWebView* view = view_of(app, ref->label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;

  PageCall call;
  call.window_label = ref->label;
  call.page_url = uri ? uri : "";
  JSCContext* ctx = jsc_value_get_context(message);
  auto name = jsc_value_is_object(message) ? property_string(message, "cmd") : std::nullopt;
  if (!name) {
    if (is_own_page_url(call.page_url)) reply(r, ctx, error_envelope("a command needs a name"));
    return TRUE;
  }
  call.name = *name;
  call.args_json = property_json(message, "args");
  if (tracing_pages()) trace_mark(ref->label, "command:" + call.name);

  BridgeReply routed = route_page_call(app, app.builder.invoke_handler, call);
  switch (routed.kind) {
    case BridgeReply::Kind::Ignore:
      break;
    case BridgeReply::Kind::Answer:
      reply(r, ctx, routed.envelope);
      break;
    case BridgeReply::Kind::PickFolder: {
      // The reply and its context live as long as the chooser's answer.
      auto held_reply = Owned<WebKitScriptMessageReply, ReplyRefs>::share(r);
      auto held_ctx = Owned<JSCContext>::share(ctx);
      open_folder_chooser(app, ref->label, routed.title, [held_reply, held_ctx](std::optional<std::string> folder) {
        reply(held_reply.get(), held_ctx.get(), folder_envelope(folder));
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
  g_signal_connect_data(ucm, "script-message-with-reply-received::pelk", G_CALLBACK(on_page_message),
                        new BridgeRef{&app, label}, free_bridge_ref, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "pelk", nullptr);
}

}  // namespace pelk::shell
