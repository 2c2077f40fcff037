// What an action command tells the wheel to do next: close (done, the wheel
// was dismissed), stay (nothing happened) or push (open these slices as a
// sub-ring; `served` names the job whose action ring it is). Written as
//   {"then":"close"}   {"then":"stay"}
//   {"then":"push","slices":[…],"served":"<hyphenated id>"|null}
// A failed action is no ActionResult: its call is rejected with its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "page_records/slice_views.hpp"

namespace pelk {

struct ActionResult {
  enum class Then { Close, Stay, Push };
  Then then = Then::Close;
  std::vector<SliceView> slices;  // push only
  std::optional<Uuid> served;     // push only

  static ActionResult close() { return {Then::Close, {}, std::nullopt}; }
  static ActionResult stay() { return {Then::Stay, {}, std::nullopt}; }
  static ActionResult push(std::vector<SliceView> slices, std::optional<Uuid> served) {
    return {Then::Push, std::move(slices), served};
  }
};

// Appends the compact JSON form of the result.
void write_action_result_json(const ActionResult& result, std::string& out);

// The answer of an action command: the result's JSON text, or the action's
// error text unchanged (the shell rejects the call with it as a JSON string).
Result<std::string> write_action_result(Result<ActionResult> outcome);

// The JSON string value with the error text, the form in which an error text
// rejects a call.
std::string error_text_value(std::string_view error);

}  // namespace pelk
