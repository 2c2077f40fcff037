#include "shell/page_bridge.hpp"

#include <mutex>

#include "base/json.hpp"
#include "page_policy/capability.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {

namespace {

BridgeReply answer(std::string envelope) { return BridgeReply{BridgeReply::Kind::Answer, std::move(envelope), {}}; }

// The chooser's title as the page asks for it ({options: {title}}).
std::string chooser_title(const std::string& args_json) {
  auto args = parse_json(args_json);
  if (!args || !args->is_object()) return {};
  auto opts = args->find("options");
  if (opts == args->end() || !opts->is_object()) return {};
  auto title = opts->find("title");
  return title != opts->end() && title->is_string() ? title->get<std::string>() : std::string{};
}

}  // namespace

std::string ok_envelope(std::string_view value_json) {
  std::string out = "{\"ok\":true,\"value\":";
  out += value_json.empty() ? std::string_view("null") : value_json;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view message) { return "{\"ok\":false,\"error\":" + json_quote(message) + "}"; }

std::string folder_envelope(const std::optional<std::string>& folder) {
  return ok_envelope(folder ? json_quote(*folder) : std::string("null"));
}

std::string command_envelope(const std::string& name, const CommandAnswer& a) {
  if (!a) return error_envelope(pages::command_not_found(name));
  if (!*a) return error_envelope(a->error());
  // Checked on the thread that answers, never on the UI thread's way to the
  // page: a viewer's answer is megabytes.
  if (!(**a).empty() && !is_json(**a)) return error_envelope("the command's answer is not JSON");
  return ok_envelope(**a);
}

BridgeReply route_page_call(App& app, const CommandHandler& handler, const PageCall& call,
                            std::function<void(std::string)> later) {
  // Pages of any other origin get nothing: not even a refusal.
  if (!is_own_page_url(call.page_url)) return BridgeReply{BridgeReply::Kind::Ignore, {}, {}};

  if (pages::is_shell_command(call.name)) {
    if (Status s = pages::check_shell_command(call.window_label, call.name, true); !s)
      return answer(error_envelope(s.error()));
    // Events go to every page anyway; the subscription itself only needs the
    // capability's consent.
    if (call.name == "event.listen") return answer(ok_envelope("null"));
    if (call.name == "dialog.open")
      return BridgeReply{BridgeReply::Kind::PickFolder,
                         {},
                         call.bytes_payload ? std::string() : chooser_title(call.args_json)};
    return answer(error_envelope(pages::command_not_found(call.name)));
  }

  if (!handler) return answer(command_envelope(call.name, std::nullopt));
  // The answer given while the handler runs is returned; a later one goes to
  // `later`. The two meet under one lock, so an answer from another thread
  // while the handler is still running is never lost.
  struct Meeting {
    std::mutex m;
    bool returned = false;
    std::optional<std::string> envelope;
    std::function<void(std::string)> later;
  };
  auto meeting = std::make_shared<Meeting>();
  meeting->later = std::move(later);
  Reply reply([meeting, name = call.name](CommandAnswer a) {
    std::string envelope = command_envelope(name, a);
    std::function<void(std::string)> send;
    {
      std::lock_guard g(meeting->m);
      if (!meeting->returned) {
        meeting->envelope = std::move(envelope);
        return;
      }
      send = std::move(meeting->later);
    }
    if (send) send(std::move(envelope));
  });
  CommandCall c{call.name, call.window_label, call.bytes_payload,
                call.args_json.empty() && !call.bytes_payload ? std::string("null") : call.args_json};
  handler(app, c, std::move(reply));
  std::lock_guard g(meeting->m);
  meeting->returned = true;
  if (meeting->envelope) return answer(std::move(*meeting->envelope));
  return BridgeReply{BridgeReply::Kind::Later, {}, {}};
}

}  // namespace pelk::shell
