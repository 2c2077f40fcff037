/*
 * Turns an action's outcome into the JSON reply the page reads. Close and stay write only their
 * `then` member, while push also carries the slices and the served id. A failed outcome passes its
 * error through and writes nothing.
 */
#include "views/action_result.hpp"

#include "base/json.hpp"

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
      (void)write_slice_views_json(result.slices, out);  // never fails: bad UTF-8 is replaced
      out += R"(,"served":)";
      // The served id is written quoted, in hyphenated form; without one, the value is null.
      out += result.served ? "\"" + hyphenated(*result.served) + "\"" : std::string("null");
      out += '}';
      return;
  }
}

Result<std::string> write_action_result(Result<ActionResult> outcome) {
  if (!outcome) return fail(outcome.error());
  std::string out;
  out.reserve(128);
  write_action_result_json(*outcome, out);
  return out;
}

std::string error_text_value(std::string_view error) { return json_quote(error); }

}  // namespace pelk
