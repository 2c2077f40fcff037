/*
 * Turns a TypedValue into the Recipe, ChainStep and Confirm values. recipe_from_typed chooses the
 * form by kind: a mapping is read key by key and a sequence by position. Both fill one Recipe
 * through read_field, which passes the field index and a TypedFieldReader to read_recipe_field.
 * The reader's list members call back into recipe_from_typed and chain_step_from_typed, so nested
 * recipes under `then` are read the same way. Type errors come from wrong, which uses describe to
 * produce the "invalid type: …, expected …" text.
 */
#include "config/recipe_yaml_typed.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "config/recipe_fields.hpp"

namespace pelk::yaml {

namespace {

using Kind = TypedValue::Kind;

// Marks a key that names no recipe field; recipe_from_mapping skips such keys, so unknown keys are
// ignored rather than refused.
constexpr int kNoField = -1;

// Names the value's kind for messages and quotes scalars as written; a null shows as "unit value"
// and Kind::Other as "tagged value".
std::string describe(const TypedValue& v) {
  switch (v.kind) {
    case Kind::Null:
      return "unit value";
    case Kind::Bool:
      return fmt::format("boolean `{}`", v.flag ? "true" : "false");
    case Kind::Int:
      return fmt::format("integer `{}`", v.text);
    case Kind::Float:
      return fmt::format("floating point `{}`", v.text);
    case Kind::String:
      return fmt::format("string \"{}\"", v.text);
    case Kind::Sequence:
      return "sequence";
    case Kind::Mapping:
      return "map";
    case Kind::Other:
      break;
  }
  return "tagged value";
}

// For example, an integer 3 where text is wanted gives "invalid type: integer `3`, expected a
// string".
Error wrong(const TypedValue& v, std::string_view expected) {
  return invalid(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

// A sequence read item by item; none for null.
template <class T, class ReadOne>
Result<std::optional<std::vector<T>>> list_of(const TypedValue& v, ReadOne read_one) {
  if (v.kind == Kind::Null) return std::optional<std::vector<T>>{};
  if (v.kind != Kind::Sequence) return wrong(v, "a sequence");
  std::vector<T> list;
  // The first item that fails ends the whole list with its error, so no partial list is returned.
  for (const TypedValue& item : v.items) {
    PELK_ASSIGN_OR_RETURN(auto one, read_one(item));
    list.push_back(std::move(one));
  }
  return std::optional<std::vector<T>>(std::move(list));
}

// The typed value of each kind of field.
struct TypedFieldReader {
  // Unlike text below, a name accepts no null: a null name is refused as a wrong type.
  Result<std::string> name(const TypedValue& v) {
    if (v.kind != Kind::String) return wrong(v, "a string");
    return v.text;
  }

  Result<std::optional<std::string>> text(const TypedValue& v) {
    if (v.kind == Kind::Null) return std::optional<std::string>{};
    if (v.kind != Kind::String) return wrong(v, "a string");
    return std::optional<std::string>(v.text);
  }

  Result<std::optional<std::vector<Recipe>>> recipes(const TypedValue& v) {
    // Each entry is read by recipe_from_typed, so nested recipes accept both the mapping and the
    // sequence form.
    return list_of<Recipe>(v, recipe_from_typed);
  }

  Result<std::optional<bool>> flag(const TypedValue& v) {
    if (v.kind == Kind::Null) return std::optional<bool>{};
    if (v.kind != Kind::Bool) return wrong(v, "a boolean");
    return std::optional<bool>(v.flag);
  }

  Result<std::optional<std::vector<ChainStep>>> steps(const TypedValue& v) {
    return list_of<ChainStep>(v, chain_step_from_typed);
  }

  // A null is settled here as absent, as confirm_from_typed requires of its caller.
  Result<std::optional<Confirm>> confirm(const TypedValue& v) {
    if (v.kind == Kind::Null) return std::optional<Confirm>{};
    PELK_ASSIGN_OR_RETURN(auto c, confirm_from_typed(v));
    return std::optional<Confirm>(std::move(c));
  }
};

// Callers pass a real field index, never kNoField; the index is cast to the size_t that
// read_recipe_field takes.
Status read_field(Recipe& r, int field, const TypedValue& v) {
  TypedFieldReader read;
  return read_recipe_field(r, static_cast<std::size_t>(field), read, v);
}

// The field a key names: a string by name, a whole number by position (9 and
// above name nothing). Anything else is no field identifier.
Result<int> field_of_key(const TypedValue& k) {
  if (k.kind == Kind::String) {
    auto f = recipe_field_named(k.text);
    return f ? static_cast<int>(*f) : kNoField;
  }
  // Only non-negative integers that carry a whole value count as positions; anything else falls
  // through to the refusal below, as do booleans, floats and collections.
  if (k.kind == Kind::Int && !k.negative && k.whole) {
    return *k.whole < kRecipeFields.size() ? static_cast<int>(*k.whole) : kNoField;
  }
  return wrong(k, "field identifier");
}

Result<Recipe> recipe_from_mapping(const TypedValue& v) {
  Recipe r;
  std::array<bool, kRecipeFields.size()> seen{};
  // Items alternate key and value; the test `k + 1 < size` stops before a trailing key that has no
  // value.
  for (std::size_t k = 0; k + 1 < v.items.size(); k += 2) {
    PELK_ASSIGN_OR_RETURN(auto field, field_of_key(v.items[k]));
    if (field == kNoField) continue;
    // Both a name and its position map to the same index, so `name` together with key 0 counts as
    // a duplicate.
    if (seen[field]) return invalid(fmt::format("duplicate field `{}`", kRecipeFields[field].key));
    seen[field] = true;
    PELK_TRY(read_field(r, field, v.items[k + 1]));
  }
  // Index 0 is the field this message calls `name`, and it is the only field required.
  if (!seen[0]) return invalid("missing field `name`");
  return r;
}

Result<Recipe> recipe_from_sequence(const TypedValue& v) {
  if (v.items.empty()) return invalid("invalid length 0, expected struct Recipe with 9 elements");
  Recipe r;
  // Items are read up to the field count before the length is checked, so a too-long sequence with
  // a mistyped early item reports the type error first. In a short sequence the later fields keep
  // their defaults; a one-item sequence sets only field 0.
  std::size_t n = std::min(v.items.size(), kRecipeFields.size());
  for (std::size_t f = 0; f < n; ++f) {
    PELK_TRY(read_field(r, static_cast<int>(f), v.items[f]));
  }
  if (v.items.size() > kRecipeFields.size())
    return invalid(fmt::format("invalid length {}, expected 9 elements in sequence", v.items.size()));
  return r;
}

}  // namespace

Result<Recipe> recipe_from_typed(const TypedValue& v) {
  if (v.kind == Kind::Mapping) return recipe_from_mapping(v);
  if (v.kind == Kind::Sequence) return recipe_from_sequence(v);
  return wrong(v, "struct Recipe");
}

Result<ChainStep> chain_step_from_typed(const TypedValue& v) {
  // A string is always a step by name and is never tried as a recipe.
  if (v.kind == Kind::String) return ChainStep{v.text};
  auto r = recipe_from_typed(v);
  // Any recipe error, such as a missing name or a wrong type, is replaced by kStepMismatch, so the
  // detailed message does not reach the caller.
  if (!r) return invalid(std::string(kStepMismatch));
  return ChainStep{Box<Recipe>(std::move(*r))};
}

Result<Confirm> confirm_from_typed(const TypedValue& v) {
  if (v.kind == Kind::Bool) return Confirm{v.flag};
  if (v.kind == Kind::String) return Confirm{v.text};
  return invalid(std::string(kConfirmMismatch));
}

}  // namespace pelk::yaml
