// Progress text from an agent's stream-json output: one JSON object a line,
// summarised as the assistant's words, one arrow line per tool call, one line
// per failed tool call and a closing line for the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelk {

// The parsing state of one job. Both of its readers and its waiter share it;
// they hold their own lock around every use. For a plain job `last_text` and
// `prefixes` stay unused. The bytes of unfinished lines are kept per pipe by
// the output capture.
struct StreamState {
  std::string last_text;              // the last assistant text item
  std::vector<std::string> prefixes;  // folder texts cut from tool summaries
  std::optional<std::string> session_id;
  std::optional<bool> result_ok;  // set by every result line
};

// The progress text for one line (bytes without its LF), possibly empty.
// Updates `session_id`, `last_text` and `result_ok`. Any bytes of any length
// are accepted.
std::string format_stream_line(StreamState& state, std::string_view line);

// The same text appended to `out`, so a reader adds every line of a read to
// one buffer.
void append_stream_line(StreamState& state, std::string_view line, std::string& out);

// ---- the steps it is made of ---------------------------------------------------

// The array at /message/content, or null when it is absent or not an array.
const nlohmann::json* message_content(const nlohmann::json& line);

// An assistant line's items: text items and tool calls.
std::string format_assistant_content(StreamState& state, const nlohmann::json& items);
std::string format_assistant_item(StreamState& state, const nlohmann::json& item);

// A user line's items: only failed tool results give text.
std::string format_user_content(const nlohmann::json& items);
std::string format_tool_error(const nlohmann::json& item);

// The error flag of a result line whose `is_error` is not a bool: an error
// unless `subtype` is the string "success".
bool result_is_error(const nlohmann::json& line);

}  // namespace pelk
