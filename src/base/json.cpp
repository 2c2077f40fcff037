// JSON text in and out. Dumps never throw on bad UTF-8 (replaced with U+FFFD);
// parsing reports the reader's message as an error value.
#include "base/json.hpp"

#include <exception>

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

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace pelk
