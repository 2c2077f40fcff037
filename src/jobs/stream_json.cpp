#include "jobs/stream_json.hpp"

#include <cstddef>

#include "base/text.hpp"
#include "jobs/utf8_append.hpp"
#include "os/log.hpp"

namespace pelk {

namespace {

using nlohmann::json;

// Subtrees nested deeper than this are dropped while parsing. Nothing here
// looks deeper than six levels, so only the memory a hostile line could take
// (millions of nested brackets) is affected, never a result.
constexpr int kKeepDepth = 64;

constexpr std::size_t kSummaryChars = 160;
constexpr std::size_t kToolErrorChars = 200;
constexpr const char* kSummaryKeys[] = {"command", "file_path", "path", "pattern", "url", "description", "prompt"};

// The member `key` of an object, or null.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const std::string* string_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text cut to `limit` code points plus "…" when it has more. The text is
// valid UTF-8 (it comes out of the JSON reader).
std::string cut_chars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (count == limit) {
      std::string out(text.substr(0, i));
      out += "\u2026";
      return out;
    }
    ++count;
  }
  return std::string(text);
}

// Whether brackets outside strings nest deeper than `limit`.
bool nests_deeper_than(std::string_view line, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : line) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// A line holds one JSON value with only white space around it. The reader
// would skip a leading byte-order mark and stop at a NUL byte as if the input
// ended there, so a line holding either is not JSON here.
bool may_be_json(std::string_view line) {
  return line.find('\0') == std::string_view::npos && line.substr(0, 3) != "\xEF\xBB\xBF";
}

json parse_line(std::string_view line) {
  if (!may_be_json(line)) return json(json::value_t::discarded);
  if (!nests_deeper_than(line, kKeepDepth)) return json::parse(line.begin(), line.end(), nullptr, false);
  json::parser_callback_t keep_shallow = [](int depth, json::parse_event_t, json&) { return depth <= kKeepDepth; };
  return json::parse(line.begin(), line.end(), keep_shallow, false);
}

// A line that is not a stream object: its text and an LF.
void append_text_line(std::string& out, std::string_view line) {
  append_valid_utf8(out, line);
  out += '\n';
}

std::string format_result(StreamState& state, const json& line) {
  const json* flag = member(line, "is_error");
  bool error = flag && flag->is_boolean() ? flag->get<bool>() : result_is_error(line);
  state.result_ok = !error;

  const std::string* text = string_member(line, "result");
  if (!text) text = string_member(line, "subtype");
  std::string out = error ? "\u2717 " : "\u2726 ";
  if (text && !text->empty() && *text != state.last_text)
    out += *text;
  else
    out += error ? "flopped" : "served";
  out += '\n';

  const json* denials = member(line, "permission_denials");
  if (denials && denials->is_array() && !denials->empty()) {
    std::size_t n = denials->size();
    out += "(";
    out += std::to_string(n);
    out += n == 1 ? " step was" : " steps were";
    out += " blocked by auto mode)\n";
  }
  return out;
}

std::string tool_summary(const json& item) {
  const json* input = member(item, "input");
  if (!input || !input->is_object()) return {};
  for (const char* key : kSummaryKeys) {
    if (const std::string* value = string_member(*input, key)) return *value;
  }
  return {};
}

std::string format_tool_call(const StreamState& state, const json& item) {
  const std::string* raw_name = string_member(item, "name");
  std::string name = to_lower(raw_name ? *raw_name : std::string("tool"));

  std::string summary = tool_summary(item);
  for (char& c : summary) {
    if (c == '\n') c = ' ';
  }
  for (const std::string& prefix : state.prefixes) {
    if (summary.compare(0, prefix.size(), prefix) == 0 && summary.size() >= prefix.size()) {
      summary.erase(0, prefix.size());
      break;
    }
  }

  std::string out = "\u2192 ";
  out += name;
  if (!summary.empty()) {
    out += ": ";
    out += cut_chars(summary, kSummaryChars);
  }
  out += '\n';
  return out;
}

}  // namespace

const json* message_content(const json& line) {
  const json* message = member(line, "message");
  if (!message) return nullptr;
  const json* content = member(*message, "content");
  return content && content->is_array() ? content : nullptr;
}

bool result_is_error(const json& line) {
  const std::string* subtype = string_member(line, "subtype");
  return !(subtype && *subtype == "success");
}

std::string format_assistant_item(StreamState& state, const json& item) {
  const std::string* type = string_member(item, "type");
  if (!type) return {};
  if (*type == "text") {
    const std::string* text = string_member(item, "text");
    state.last_text = text ? *text : std::string();
    std::string out = state.last_text;
    out += "\n\n";
    return out;
  }
  if (*type == "tool_use") return format_tool_call(state, item);
  return {};
}

std::string format_assistant_content(StreamState& state, const json& items) {
  std::string out;
  if (!items.is_array()) return out;
  for (const json& item : items) out += format_assistant_item(state, item);
  return out;
}

std::string format_tool_error(const json& item) {
  std::string message;
  const json* content = member(item, "content");
  if (content && content->is_string()) {
    message = content->get_ref<const std::string&>();
  } else if (content && content->is_array()) {
    bool first = true;
    for (const json& part : *content) {
      const std::string* text = string_member(part, "text");
      if (!text) continue;
      if (!first) message += ' ';
      message += *text;
      first = false;
    }
  }

  std::string_view first_line = message;
  std::size_t lf = first_line.find('\n');
  if (lf != std::string_view::npos) {
    first_line = first_line.substr(0, lf);
    if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
  }

  std::string out = "  \u2717 ";
  out += cut_chars(first_line, kToolErrorChars);
  out += '\n';
  return out;
}

std::string format_user_content(const json& items) {
  std::string out;
  if (!items.is_array()) return out;
  for (const json& item : items) {
    const std::string* type = string_member(item, "type");
    const json* failed = member(item, "is_error");
    if (type && *type == "tool_result" && failed && failed->is_boolean() && failed->get<bool>())
      out += format_tool_error(item);
  }
  return out;
}

void append_stream_line(StreamState& state, std::string_view line, std::string& out) {
  std::size_t before = out.size();
  try {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;

    // Only an object can carry a type: any other line passes on as text
    // without the cost of a failed parse.
    std::size_t first = line.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || line[first] != '{') return append_text_line(out, line);
    json value = parse_line(line);
    if (value.is_discarded()) return append_text_line(out, line);

    const std::string* type = string_member(value, "type");
    if (!type) return append_text_line(out, line);

    if (const std::string* session = string_member(value, "session_id")) state.session_id = *session;

    if (*type == "result") {
      out += format_result(state, value);
    } else if (*type == "assistant") {
      if (const json* items = message_content(value)) out += format_assistant_content(state, *items);
    } else if (*type == "user") {
      if (const json* items = message_content(value)) out += format_user_content(*items);
    }
  } catch (...) {
    // Out of memory on a huge line: the line yields nothing rather than
    // taking the reader down.
    os::caught_exception("stream-json line");
    out.resize(before);
  }
}

std::string format_stream_line(StreamState& state, std::string_view line) {
  std::string out;
  append_stream_line(state, line, out);
  return out;
}

}  // namespace pelk
