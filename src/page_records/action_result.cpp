/*
 * Turns an action's outcome into the text the shell answers with: write_action_result passes an
 * error through untouched, and otherwise write_action_result_json appends one of three fixed JSON
 * shapes to a reserved string.
 */
#include "page_records/action_result.hpp"

#include "base/json.hpp"
#include "os/log.hpp"

namespace pelk {

void write_action_result_json(const ActionResult& result, std::string& out) {
  switch (result.then) {
    case ActionResult::Then::Close:
      out += R"({"then":"close"})";
      return;
    case ActionResult::Then::Stay:
      out += R"({"then":"stay"})";
      return;
    case ActionResult::Then::Push:
      out += R"({"then":"push","slices":)";
      os::log_if_failed("action result", "slices",
                        write_slice_views_json(result.slices, out));  // bad UTF-8 is replaced
      out += R"(,"served":)";
      // A served job is written as its hyphenated id in quotes; without one the field is the JSON
      // literal null.
      out += result.served ? "\"" + hyphenated(*result.served) + "\"" : std::string("null");
      out += '}';
      return;
  }
}

Result<std::string> write_action_result(Result<ActionResult> outcome) {
  PELK_TRY(outcome);
  std::string out;
  out.reserve(128);
  write_action_result_json(*outcome, out);
  return out;
}

std::string error_text_value(std::string_view error) { return json_quote(error); }

}  // namespace pelk
