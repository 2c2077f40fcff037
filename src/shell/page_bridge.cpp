#include "shell/page_bridge.hpp"

#include "base/json.hpp"
#include "pages/capability.hpp"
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

std::string error_envelope(std::string_view message) {
  return "{\"ok\":false,\"error\":" + json_quote(message) + "}";
}

std::string folder_envelope(const std::optional<std::string>& folder) {
  return ok_envelope(folder ? json_quote(*folder) : std::string("null"));
}

BridgeReply route_page_call(App& app, const CommandHandler& handler, const PageCall& call) {
  // Pages of any other origin get nothing: not even a refusal.
  if (!is_own_page_url(call.page_url)) return BridgeReply{BridgeReply::Kind::Ignore, {}, {}};

  if (pages::is_shell_command(call.name)) {
    if (Status s = pages::check_shell_command(call.window_label, call.name, true); !s) return answer(error_envelope(s.error()));
    // Events go to every page anyway; the subscription itself only needs the
    // capability's consent.
    if (call.name == "event.listen") return answer(ok_envelope("null"));
    if (call.name == "dialog.open")
      return BridgeReply{BridgeReply::Kind::PickFolder, {}, call.bytes_payload ? std::string() : chooser_title(call.args_json)};
    return answer(error_envelope(pages::command_not_found(call.name)));
  }

  std::optional<Result<std::string>> result;
  if (handler) {
    CommandCall c{call.name, call.window_label, call.bytes_payload,
                  call.args_json.empty() && !call.bytes_payload ? std::string("null") : call.args_json};
    result = handler(app, c);
  }
  if (!result) return answer(error_envelope(pages::command_not_found(call.name)));
  if (!*result) return answer(error_envelope(result->error()));
  return answer(ok_envelope(**result));
}

}  // namespace pelk::shell
