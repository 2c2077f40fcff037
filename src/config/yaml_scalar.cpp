/*
 * Classifies YAML scalar text by the core schema and names nodes for type errors. The text
 * predicates for null words, boolean words, integer forms and float forms combine in core_type,
 * which tries them in the order null, bool, int, float, so text matching several gets the first.
 * The Document functions add plain-versus-quoted and tag checks on top of those predicates.
 * describe_node builds the "found" half of wrong_kind's message.
 */
#include "config/yaml_scalar.hpp"

#include <fmt/format.h>

namespace pelk::yaml {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

template <class Pred>
bool all_of_nonempty(std::string_view s, Pred p) {
  // Empty input fails here, so a lone "0x", "0o" or sign is never an integer.
  if (s.empty()) return false;
  for (char c : s)
    if (!p(c)) return false;
  return true;
}

std::string_view drop_sign(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return s;
}

}  // namespace

bool is_null_word(std::string_view s) { return s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> bool_word(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

bool is_int_text(std::string_view s) {
  // The prefixes are lowercase only and take no sign: "-0x1" falls through to the decimal check
  // and fails on 'x'.
  if (s.starts_with("0x")) return all_of_nonempty(s.substr(2), is_hex);
  if (s.starts_with("0o")) return all_of_nonempty(s.substr(2), is_octal);
  return all_of_nonempty(drop_sign(s), is_digit);
}

bool is_float_text(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::string_view u = drop_sign(s);
  if (u == ".inf" || u == ".Inf" || u == ".INF") return true;
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < u.size() && is_digit(u[i])) ++i;
    return i - from;
  };
  // A leading dot needs at least one digit after it (".5" passes, "." fails). Otherwise digits
  // come first and the fraction may be empty, so "1." passes.
  if (i < u.size() && u[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (i < u.size() && u[i] == '.') {
      ++i;
      digits();
    }
  }
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    ++i;
    if (i < u.size() && (u[i] == '+' || u[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Leftover characters such as a second dot or trailing letters reject the text. "1e" has already
  // failed above, because the exponent needs a digit.
  return i == u.size();
}

CoreType core_type(std::string_view s) {
  // Order matters here. "12" would also pass is_float_text, but it is Int because the integer
  // check runs first.
  if (s.empty() || is_null_word(s)) return CoreType::Null;
  if (bool_word(s)) return CoreType::Bool;
  if (is_int_text(s)) return CoreType::Int;
  if (is_float_text(s)) return CoreType::Float;
  return CoreType::String;
}

bool is_empty_value(const Document& d, std::size_t i) {
  return d.node(i).kind == NodeKind::Scalar && d.is_plain(i) && d.text(i).empty();
}

bool is_null_form(const Document& d, std::size_t i) {
  if (d.node(i).kind != NodeKind::Scalar || !d.is_plain(i)) return false;
  std::string_view t = d.text(i);
  auto tag = d.tag(i);
  // Untagged, an empty plain scalar is null. With the null tag the text must still be a null word,
  // so an empty text under that tag is not a null form.
  if (!tag) return t.empty() || is_null_word(t);
  return *tag == kNullTag && is_null_word(t);
}

std::optional<bool> yaml_boolean(const Document& d, std::size_t i) {
  if (d.node(i).kind != NodeKind::Scalar || !d.is_plain(i)) return std::nullopt;
  auto tag = d.tag(i);
  // A plain scalar with any other tag is never a boolean, even when its text is "true".
  if (tag && *tag != kBoolTag) return std::nullopt;
  return bool_word(d.text(i));
}

std::string describe_node(const Document& d, std::size_t i) {
  switch (d.node(i).kind) {
    case NodeKind::Sequence:
      return "sequence";
    case NodeKind::Mapping:
      return "map";
    default:
      break;
  }
  std::string_view t = d.text(i);
  // Quoted or tagged scalars skip core-schema naming and are reported as strings, so a quoted "5"
  // reads as string "5".
  if (d.is_plain(i) && !d.tag(i)) {
    switch (core_type(t)) {
      case CoreType::Null:
        return "unit value";
      case CoreType::Bool:
        return fmt::format("boolean `{}`", *bool_word(t) ? "true" : "false");
      case CoreType::Int:
        return fmt::format("integer `{}`", t);
      case CoreType::Float:
        return fmt::format("floating point `{}`", t);
      case CoreType::String:
        break;
    }
  }
  return fmt::format("string \"{}\"", t);
}

Error wrong_kind(const Document& d, std::size_t i, std::string_view expected) {
  return error_at(d.node(i).mark, fmt::format("invalid type: {}, expected {}", describe_node(d, i), expected));
}

}  // namespace pelk::yaml
