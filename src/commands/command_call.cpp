/*
 * Turns a shell command call into a CommandCall once, parsing its JSON arguments without throwing.
 * It then offers one reader per argument type. Each reader fetches its key through lookup and
 * returns either the typed value or an Error whose text comes from invalid_args_text. lookup
 * refuses every key of a bytes payload, so such a call never reaches find. The ring, recipe and
 * job-id readers hand the found value to their own parsers and wrap any parser error in the same
 * rejection text.
 */
#include "commands/command_call.hpp"

#include <fmt/format.h>

#include "base/json.hpp"
#include "config/recipe_json.hpp"

namespace pelk {

namespace {

using nlohmann::json;

// The value under the key, when the call has JSON arguments; the refusal
// otherwise (bytes payload always, a missing key when `required`).
Result<const json*> lookup(const CommandCall& call, std::string_view key, bool required) {
  // This check comes before the required test, so optional readers such as read_ring_arg also
  // reject a bytes payload instead of answering none.
  if (call.bytes_payload)
    return invalid(invalid_args_text(
        key, call.name,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.name, key)));
  const json* v = call.find(key);
  // An absent optional key succeeds with nullptr, so each optional reader checks for null before
  // dereferencing.
  if (!v && required)
    return invalid(
        invalid_args_text(key, call.name, fmt::format("command {} missing required key {}", call.name, key)));
  return v;
}

Error refuse(const CommandCall& call, std::string_view key, std::string_view reason) {
  return invalid(invalid_args_text(key, call.name, reason));
}

Error wrong_type(const CommandCall& call, std::string_view key, const json& v, std::string_view expected) {
  return refuse(call, key, fmt::format("invalid type: {}, expected {}", describe_found(v), expected));
}

}  // namespace

const json* CommandCall::find(std::string_view key) const {
  // Arguments that failed to parse, or parsed to something other than an object, stay discarded,
  // and every key then reads as absent.
  if (bytes_payload || !args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

CommandCall read_command_call(const shell::CommandCall& call) {
  CommandCall c;
  c.name = call.name;
  c.window = call.window;
  c.bytes_payload = call.bytes_payload;
  if (!call.bytes_payload) {
    // Passing false makes parse return a discarded value instead of throwing on malformed text. A
    // valid non-object, such as an array, is also dropped here.
    json parsed = json::parse(call.args, nullptr, false);
    if (parsed.is_object()) c.args = std::move(parsed);
  }
  return c;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Result<std::string> read_text_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, true));
  if (!v->is_string()) return wrong_type(call, key, *v, "a string");
  return v->get_ref<const std::string&>();
}

Result<std::optional<std::string>> read_optional_text_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, false));
  // A JSON null is treated the same as a missing key: both give an empty optional.
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return wrong_type(call, key, *v, "a string");
  return std::optional<std::string>(v->get_ref<const std::string&>());
}

Result<bool> read_bool_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, true));
  if (!v->is_boolean()) return wrong_type(call, key, *v, "a boolean");
  return v->get<bool>();
}

Result<Ring> read_ring_value_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, true));
  auto ring = read_ring_value(*v);
  if (!ring) return refuse(call, key, ring.error());
  return *ring;
}

Result<std::optional<Ring>> read_ring_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, false));
  if (!v || v->is_null()) return std::optional<Ring>();
  auto ring = read_ring_value(*v);
  if (!ring) return refuse(call, key, ring.error());
  return std::optional<Ring>(*ring);
}

Result<Recipe> read_recipe_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, true));
  auto recipe = read_recipe(*v);
  if (!recipe) return refuse(call, key, recipe.error());
  return std::move(*recipe);
}

Result<Uuid> read_job_id_arg(const CommandCall& call, std::string_view key) {
  PELK_ASSIGN_OR_RETURN(auto v, lookup(call, key, true));
  if (!v->is_string()) return wrong_type(call, key, *v, "a string");
  auto id = parse_uuid(v->get_ref<const std::string&>());
  // The parser's own error text follows the fixed "UUID parsing failed: " prefix inside the usual
  // rejection text.
  if (!id) return refuse(call, key, fmt::format("UUID parsing failed: {}", id.error()));
  return *id;
}

}  // namespace pelk
