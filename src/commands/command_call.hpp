// A page's command call as the handler reads it, and the readers of its
// arguments. Every reader takes one key of the call's JSON object and gives
// its value or the whole rejection text:
//   invalid args `{key}` for command `{command}`: {reason}
// Arguments come from a page and are outside input: nothing here throws, and
// no library text ever reaches a page. A call whose arguments are raw bytes
// refuses every key, optional ones too; a call whose arguments are not a JSON
// object has no keys (a required key is missing, an optional one is none).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "config/recipe.hpp"
#include "page_records/ring.hpp"
#include "shell/shell.hpp"

namespace pelk {

struct CommandCall {
  std::string name;
  std::string window;  // the label of the calling page's window
  bool bytes_payload = false;
  // The arguments; a discarded value when they were bytes, not JSON, or not
  // an object.
  nlohmann::json args = nlohmann::json::value_t::discarded;

  // The argument under `key`, or nullptr when there is none (absent key, or
  // arguments that are not an object). Never call on a bytes payload.
  const nlohmann::json* find(std::string_view key) const;
};

// Parses the shell's call once. Plain json: its keys are in byte order, the
// order in which a recipe object is read.
CommandCall read_command_call(const shell::CommandCall& call);

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// text: a string; absent or null refused.
Result<std::string> read_text_arg(const CommandCall& call, std::string_view key);
// text or null: a string; absent or null is none.
Result<std::optional<std::string>> read_optional_text_arg(const CommandCall& call, std::string_view key);
// boolean: true or false only.
Result<bool> read_bool_arg(const CommandCall& call, std::string_view key);
// Ring: a wire name, or an object with exactly one member whose value is null.
Result<Ring> read_ring_value_arg(const CommandCall& call, std::string_view key);
// Ring or null: none when the key is absent or null, or when the arguments are
// not an object; otherwise as read_ring_value_arg.
Result<std::optional<Ring>> read_ring_arg(const CommandCall& call, std::string_view key = "ring");
// Recipe: the object or nine-element array form, by read_recipe.
Result<Recipe> read_recipe_arg(const CommandCall& call, std::string_view key);
// job id: a string in any of the four UUID text forms.
Result<Uuid> read_job_id_arg(const CommandCall& call, std::string_view key);

}  // namespace pelk
