// A JSON record written straight into a string, in one pass and in field
// order, for the records written often (the panel's and the wheel's state,
// the job list on every `jobs` event). It writes what dump_json writes for the
// same ordered_json value: compact, strings escaped by append_json_string
// (invalid UTF-8 replaced). Keys are the program's own names and are written
// as they are; commas are the writer's business.
//
//   JsonWriter w(out);
//   w.begin_object().key("id").string(id).key("ended").null().end_object();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace pelk {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // A member's key: one of the program's names, written unescaped.
  JsonWriter& key(std::string_view name) {
    comma();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    need_comma_ = false;
    return *this;
  }

  JsonWriter& string(std::string_view text) {
    comma();
    append_json_string(out_, text);
    return value_written();
  }
  JsonWriter& null() { return raw("null"); }
  JsonWriter& boolean(bool b) { return raw(b ? "true" : "false"); }
  JsonWriter& integer(std::int64_t n) { return raw(std::to_string(n)); }
  // The string, or null when absent.
  JsonWriter& string_or_null(const std::optional<std::string>& text) { return text ? string(*text) : null(); }
  // A list of strings.
  template <class Range>
  JsonWriter& strings(const Range& items) {
    begin_array();
    for (const auto& s : items) string(s);
    return end_array();
  }
  // JSON text already written (a nested record).
  JsonWriter& raw(std::string_view json) {
    comma();
    out_ += json;
    return value_written();
  }

 private:
  void comma() {
    if (need_comma_) out_ += ',';
  }
  JsonWriter& value_written() {
    need_comma_ = true;
    return *this;
  }
  JsonWriter& open(char c) {
    comma();
    out_ += c;
    need_comma_ = false;
    return *this;
  }
  JsonWriter& close(char c) {
    out_ += c;
    return value_written();
  }

  std::string& out_;
  bool need_comma_ = false;
};

}  // namespace pelk
