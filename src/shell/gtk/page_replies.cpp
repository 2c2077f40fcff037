// Replies to the pages' commands, in the order they are given, per window.
// Turning text into a value for a page costs the UI thread time in proportion
// to the text (for a viewer's five megabytes, a tenth of a second, and
// seconds on a busy machine), whether the text goes as a reply or as an
// argument of a call; the hot key must not wait behind it. So a long envelope
// goes in parts, one each time the main loop is idle: each part as an argument
// of a call of the page's __pelk_part(id, text), then the reply {"parts":id},
// and the page's bridge joins them (web/src/bridge/core.js). Replies given
// meanwhile to the same window wait their turn.
#include <deque>
#include <map>

#include <fmt/format.h>

#include "base/text.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

constexpr std::size_t kPartBytes = 128 * 1024;

constexpr char kTakePart[] = "if (typeof window.__pelk_part === 'function') window.__pelk_part(id, text);";

struct PageReply {
  Owned<WebKitScriptMessageReply, ReplyRefs> reply;
  Owned<JSCContext> ctx;
  std::string envelope;
  std::function<void()> sent;
  std::size_t at = 0;  // of the envelope, the bytes sent in parts
  unsigned id = 0;     // of its parts, once the first has gone
};

}  // namespace

struct PendingReplies {
  std::map<std::string, std::deque<PageReply>> by_window;
  unsigned parts_id = 0;
};

void PendingRepliesEnd::operator()(PendingReplies* p) const { delete p; }

namespace {

// The envelope travels as its JSON text and the page's shim parses it: an
// object handed across to the page's process would lose its keys' order, and
// the records are written in field order.
void send_whole(WebKitScriptMessageReply* r, JSCContext* ctx, const std::string& text) {
  auto bytes = Owned<GBytes, BytesRefs>::take(g_bytes_new(text.data(), text.size()));
  auto value = Owned<JSCValue>::take(jsc_value_new_string_from_bytes(ctx, bytes.get()));
  webkit_script_message_reply_return_value(r, value.get());
}

// The next part of a long envelope to the page; it ends between characters.
void send_part(WebKitWebView* view, PageReply& p) {
  std::size_t end = std::min(p.at + kPartBytes, p.envelope.size());
  while (end < p.envelope.size() && end > p.at + 1 && (static_cast<unsigned char>(p.envelope[end]) & 0xC0) == 0x80)
    --end;
  std::string part = to_valid_utf8(std::string_view(p.envelope).substr(p.at, end - p.at));
  p.at = end;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "id", "u", p.id);
  g_variant_dict_insert(&args, "text", "s", part.c_str());
  auto values = Owned<GVariant, VariantRefs>::take(g_variant_ref_sink(g_variant_dict_end(&args)));
  webkit_web_view_call_async_javascript_function(view, kTakePart, -1, values.get(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

// Sends what the window's replies allow now: the short ones at the front
// whole, a long one a part at a time. True while a long one has parts left.
bool send_due(App& app, const std::string& label) {
  auto& queues = app.pending_replies->by_window;
  auto it = queues.find(label);
  if (it == queues.end()) return false;
  std::deque<PageReply>& q = it->second;
  WebKitWebView* view = view_of(app, label);
  while (view && !q.empty()) {
    PageReply& front = q.front();
    if (front.envelope.size() > kPartBytes) {
      if (front.at == 0) front.id = ++app.pending_replies->parts_id;
      if (front.at < front.envelope.size()) {
        send_part(view, front);
        return true;
      }
      send_whole(front.reply.get(), front.ctx.get(), fmt::format("{{\"parts\":{}}}", front.id));
    } else {
      send_whole(front.reply.get(), front.ctx.get(), front.envelope);
    }
    auto sent = std::move(front.sent);
    q.pop_front();
    if (sent) sent();
  }
  // Done, or the window is gone: a reply dropped unsent answers nothing.
  queues.erase(label);
  return false;
}

}  // namespace

void send_page_reply(App& app, const std::string& label, WebKitScriptMessageReply* r, JSCContext* ctx,
                     std::string envelope, std::function<void()> sent) {
  if (!app.pending_replies) app.pending_replies.reset(new PendingReplies);
  std::deque<PageReply>& q = app.pending_replies->by_window[label];
  bool waiting = !q.empty();  // a long reply is on its way: this one follows it
  q.push_back(PageReply{Owned<WebKitScriptMessageReply, ReplyRefs>::share(r), Owned<JSCContext>::share(ctx),
                        std::move(envelope), std::move(sent)});
  if (waiting || !send_due(app, label)) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* ref = static_cast<std::pair<App*, std::string>*>(data);
        return send_due(*ref->first, ref->second) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new std::pair<App*, std::string>(&app, label),
      [](gpointer data) { delete static_cast<std::pair<App*, std::string>*>(data); });
}

}  // namespace pelk::shell
