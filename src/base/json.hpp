// JSON helpers over nlohmann::json. Records leave the program with their keys in
// field order (ordered_json); an absent optional field is left out, a null one is
// written as null. Text that is not valid UTF-8 never makes a dump throw: it is
// replaced with U+FFFD.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk {

using Json = nlohmann::ordered_json;

// Compact text, invalid UTF-8 replaced.
std::string dump_json(const Json& j);
std::string dump_json(const nlohmann::json& j);

// Pretty text (indent spaces), invalid UTF-8 replaced.
std::string dump_json_pretty(const Json& j, int indent = 2);

// A JSON string literal for `s` (quotes included), invalid UTF-8 replaced.
std::string json_quote(std::string_view s);
// The same, appended to `out` (for writers that build one text in one pass).
void append_json_string(std::string& out, std::string_view s);

// Parses text without throwing; the error text is the reader's message.
Result<Json> parse_json(std::string_view text);

// Whether the text is one JSON value, read without building it.
bool is_json(std::string_view text);

// What a value of outside input is, in the words of the readers' "invalid
// type: {}, expected {}" texts: null, boolean `true`, integer `5`, floating
// point `1.5`, string "abc", sequence, map.
std::string describe_found(const nlohmann::json& v);

// Adds key only when the value is present (absent stays absent).
template <class T>
void put_present(Json& obj, const char* key, const std::optional<T>& v) {
  if (v) obj[key] = *v;
}

// Adds key always: the value, or null when absent.
template <class T>
void put_nullable(Json& obj, const char* key, const std::optional<T>& v) {
  if (v)
    obj[key] = *v;
  else
    obj[key] = nullptr;
}

}  // namespace pelk
