/*
 * Converts a YAML node into a TypedValue tree. An untagged plain scalar is typed by core_type and
 * an untagged quoted one becomes a string. A tagged scalar gets its tag's type only when its text
 * fits that tag, and becomes Other when it does not. Sequences and mappings are read by recursing
 * into each child through read_typed_value, with a Nesting object held across the loop. A
 * mapping's keys and values are pushed flat, alternating, into items.
 */
#include "config/yaml_typed_value.hpp"

#include "config/yaml_scalar.hpp"

namespace pelk::yaml {

namespace {

// Integer text to its value; none on overflow.
std::optional<std::uint64_t> int_magnitude(std::string_view s) {
  unsigned base = 10;
  if (s.starts_with("0x")) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.starts_with("0o")) {
    base = 8;
    s.remove_prefix(2);
  } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    s.remove_prefix(1);
  }
  std::uint64_t v = 0;
  for (char c : s) {
    // Letters map to hex values with no validity check, so the text must already have passed
    // is_int_text.
    unsigned digit = (c >= '0' && c <= '9')   ? unsigned(c - '0')
                     : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
                                              : unsigned(c - 'A' + 10);
    // The check runs before multiplying. In base 10, v = 1844674407370955161 with digit 6 exceeds
    // (UINT64_MAX - 6) / 10 = 1844674407370955160 and gives none. With digit 5 it fits exactly, at
    // UINT64_MAX.
    if (v > (UINT64_MAX - digit) / base) return std::nullopt;
    v = v * base + digit;
  }
  return v;
}

TypedValue typed_int(std::string_view t) {
  TypedValue v;
  v.text = std::string(t);
  v.negative = !t.empty() && t[0] == '-';
  v.whole = int_magnitude(t);
  // An integer too large for 64 bits reads as a floating-point number.
  bool fits = v.whole && (!v.negative || *v.whole <= std::uint64_t(INT64_MAX) + 1);
  // A negative magnitude may reach 2^63, the size of INT64_MIN. So "-9223372036854775808" stays
  // Int, while "-9223372036854775809" becomes Float with whole cleared.
  v.kind = fits ? TypedValue::Kind::Int : TypedValue::Kind::Float;
  if (!fits) v.whole.reset();
  return v;
}

TypedValue typed_scalar(const Document& d, std::size_t r) {
  std::string_view t = d.text(r);
  auto tag = d.tag(r);
  TypedValue v;
  CoreType type;
  if (!tag) {
    type = d.is_plain(r) ? core_type(t) : CoreType::String;
  } else if (*tag == kStrTag) {
    type = CoreType::String;
  } else if (*tag == kNullTag && (t.empty() || is_null_word(t))) {
    type = CoreType::Null;
  } else if (*tag == kBoolTag && bool_word(t)) {
    type = CoreType::Bool;
  } else if (*tag == kIntTag && is_int_text(t)) {
    type = CoreType::Int;
  } else if (*tag == kFloatTag && (is_float_text(t) || is_int_text(t))) {
    type = CoreType::Float;
  } else {
    // An unknown tag, or a known one whose text does not fit it, gives Other with the text kept.
    v.kind = TypedValue::Kind::Other;
    v.text = std::string(t);
    return v;
  }
  switch (type) {
    case CoreType::Null:
      v.kind = TypedValue::Kind::Null;
      break;
    case CoreType::Bool:
      v.kind = TypedValue::Kind::Bool;
      v.flag = *bool_word(t);
      break;
    case CoreType::Int:
      return typed_int(t);
    case CoreType::Float:
      v.kind = TypedValue::Kind::Float;
      v.text = std::string(t);
      break;
    case CoreType::String:
      v.kind = TypedValue::Kind::String;
      v.text = std::string(t);
      break;
  }
  return v;
}

}  // namespace

Result<TypedValue> read_typed_value(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  return read_typed_resolved(w, r);
}

Result<TypedValue> read_typed_resolved(Walker& w, std::size_t r) {
  const Document& d = w.doc();
  const Node& n = d.node(r);
  if (n.kind == NodeKind::Scalar) return typed_scalar(d, r);

  bool seq = n.kind == NodeKind::Sequence;
  auto tag = d.tag(r);
  TypedValue v;
  // A collection tagged with anything but its own kind's tag becomes Other, and its children are
  // not read.
  if (tag && *tag != (seq ? kSeqTag : kMapTag)) {
    v.kind = TypedValue::Kind::Other;
    return v;
  }
  v.kind = seq ? TypedValue::Kind::Sequence : TypedValue::Kind::Mapping;
  Nesting nest(w, r);
  PELK_TRY(nest.status());
  for (std::size_t c = d.first_child(r); c < d.end_of(r); c = d.after(c)) {
    PELK_ASSIGN_OR_RETURN(auto item, read_typed_value(w, c));
    v.items.push_back(std::move(item));
  }
  return v;
}

}  // namespace pelk::yaml
