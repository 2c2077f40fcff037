// JSON text in and out. Dumps never throw on bad UTF-8 (replaced with U+FFFD);
// parsing reports the reader's message as an error value.
#include "base/json.hpp"

#include <fmt/format.h>

#include <exception>
#include <new>

namespace pelk {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
}

std::string dump_json(const Json& j) { return j.dump(-1, ' ', false, kReplace); }

std::string dump_json(const nlohmann::json& j) { return j.dump(-1, ' ', false, kReplace); }

std::string dump_json_pretty(const Json& j, int indent) {
  return j.dump(indent < 0 ? 0 : indent, ' ', false, kReplace);
}

std::string json_quote(std::string_view s) { return Json(std::string(s)).dump(-1, ' ', false, kReplace); }

void append_json_string(std::string& out, std::string_view s) {
  // Most texts need no escape at all: copy them as they are. Anything else
  // goes through the JSON writer, so both paths give the same bytes.
  bool plain = true;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (!plain) {
    out += json_quote(s);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::bad_alloc&) {
    return fail("out of memory", ErrorKind::OutOfMemory);
  } catch (const std::exception& e) {
    return fail(e.what(), ErrorKind::Invalid);  // the reader's own message, for outside input
  }
}

bool is_json(std::string_view text) {
  try {
    return nlohmann::json::accept(text.begin(), text.end());
  } catch (const std::exception&) {
    return false;  // out of memory on the way: no answer to send as JSON either
  }
}

std::string describe_found(const nlohmann::json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string:
      return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace pelk
