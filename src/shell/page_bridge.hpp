// How the shell answers a command that a page posts through the bridge: the
// program's own commands go to the one command handler; the window shell's own
// commands ("module.command") are checked against the pages' capability, and
// of those only event subscriptions and the folder chooser do anything.
// Every answer travels as an envelope: {"ok":true,"value":…} or
// {"ok":false,"error":"…"}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace pelk::shell {

std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view message);
// The folder chooser's answer: the folder's path, or null for none.
std::string folder_envelope(const std::optional<std::string>& folder);

struct PageCall {
  std::string window_label;
  std::string page_url;  // what the calling view shows
  std::string name;
  std::string args_json;  // "null" when the page sent no arguments; raw bytes when bytes_payload
  bool bytes_payload = false;
};

struct BridgeReply {
  enum class Kind {
    Answer,      // send `envelope` now
    PickFolder,  // open the folder chooser; answer with folder_envelope later
    Ignore,      // the call is not from one of our pages: no answer at all
    Later,       // the command answers later: its envelope goes to `later`
  };
  Kind kind = Kind::Answer;
  std::string envelope;
  std::string title;  // PickFolder: the chooser's title
};

// The envelope of a command handler's answer ("Command {} not found" for an
// unknown name; an error when the answer is not JSON text).
std::string command_envelope(const std::string& name, const CommandAnswer& answer);

// Decides the answer to one call. Runs the command handler for the program's
// own commands on the calling thread (the UI thread). A command that answers
// before the handler returns is an Answer; one that answers later is Later,
// and its envelope goes to `later` once, on the thread that answered.
BridgeReply route_page_call(App& app, const CommandHandler& handler, const PageCall& call,
                            std::function<void(std::string envelope)> later = {});

}  // namespace pelk::shell
