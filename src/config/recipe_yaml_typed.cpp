#include "config/recipe_yaml_typed.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace pelk::yaml {

namespace {

using Kind = TypedValue::Kind;

constexpr std::array<std::string_view, 9> kFields = {"name", "icon", "agent", "run", "children",
                                                     "ask", "worktree", "then", "confirm"};
constexpr int kNoField = -1;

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

Error wrong(const TypedValue& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

Result<std::string> required_text(const TypedValue& v) {
  if (v.kind != Kind::String) return wrong(v, "a string");
  return v.text;
}

Result<std::optional<std::string>> optional_text(const TypedValue& v) {
  if (v.kind == Kind::Null) return std::optional<std::string>{};
  if (v.kind != Kind::String) return wrong(v, "a string");
  return std::optional<std::string>(v.text);
}

// Reads one field's value into the recipe.
Status read_field(Recipe& r, int field, const TypedValue& v) {
  switch (field) {
    case 0: {
      auto t = required_text(v);
      if (!t) return Error{t.error()};
      r.name = std::move(*t);
      return {};
    }
    case 1:
    case 2:
    case 3:
    case 5: {
      auto t = optional_text(v);
      if (!t) return Error{t.error()};
      auto& slot = field == 1 ? r.icon : field == 2 ? r.agent : field == 3 ? r.run : r.ask;
      slot = std::move(*t);
      return {};
    }
    case 4: {
      if (v.kind == Kind::Null) return {};
      if (v.kind != Kind::Sequence) return wrong(v, "a sequence");
      std::vector<Recipe> list;
      for (const TypedValue& item : v.items) {
        auto child = recipe_from_typed(item);
        if (!child) return Error{child.error()};
        list.push_back(std::move(*child));
      }
      r.children = std::move(list);
      return {};
    }
    case 6:
      if (v.kind == Kind::Null) return {};
      if (v.kind != Kind::Bool) return wrong(v, "a boolean");
      r.worktree = v.flag;
      return {};
    case 7: {
      if (v.kind == Kind::Null) return {};
      if (v.kind != Kind::Sequence) return wrong(v, "a sequence");
      std::vector<ChainStep> steps;
      for (const TypedValue& item : v.items) {
        auto step = chain_step_from_typed(item);
        if (!step) return Error{step.error()};
        steps.push_back(std::move(*step));
      }
      r.then = std::move(steps);
      return {};
    }
    case 8: {
      if (v.kind == Kind::Null) return {};
      auto c = confirm_from_typed(v);
      if (!c) return Error{c.error()};
      r.confirm = std::move(*c);
      return {};
    }
  }
  return {};
}

// The field a key names: a string by name, a whole number by position (9 and
// above name nothing). Anything else is no field identifier.
Result<int> field_of_key(const TypedValue& k) {
  if (k.kind == Kind::String) {
    for (std::size_t f = 0; f < kFields.size(); ++f)
      if (k.text == kFields[f]) return static_cast<int>(f);
    return kNoField;
  }
  if (k.kind == Kind::Int && !k.negative && k.whole) {
    return *k.whole < kFields.size() ? static_cast<int>(*k.whole) : kNoField;
  }
  return wrong(k, "field identifier");
}

Result<Recipe> recipe_from_mapping(const TypedValue& v) {
  Recipe r;
  std::array<bool, 9> seen{};
  for (std::size_t k = 0; k + 1 < v.items.size(); k += 2) {
    auto field = field_of_key(v.items[k]);
    if (!field) return Error{field.error()};
    if (*field == kNoField) continue;
    if (seen[*field]) return fail(fmt::format("duplicate field `{}`", kFields[*field]));
    seen[*field] = true;
    if (auto st = read_field(r, *field, v.items[k + 1]); !st) return Error{st.error()};
  }
  if (!seen[0]) return fail("missing field `name`");
  return r;
}

Result<Recipe> recipe_from_sequence(const TypedValue& v) {
  if (v.items.empty()) return fail("invalid length 0, expected struct Recipe with 9 elements");
  Recipe r;
  std::size_t n = std::min(v.items.size(), kFields.size());
  for (std::size_t f = 0; f < n; ++f) {
    if (auto st = read_field(r, static_cast<int>(f), v.items[f]); !st) return Error{st.error()};
  }
  if (v.items.size() > kFields.size())
    return fail(fmt::format("invalid length {}, expected 9 elements in sequence", v.items.size()));
  return r;
}

}  // namespace

Result<Recipe> recipe_from_typed(const TypedValue& v) {
  if (v.kind == Kind::Mapping) return recipe_from_mapping(v);
  if (v.kind == Kind::Sequence) return recipe_from_sequence(v);
  return wrong(v, "struct Recipe");
}

Result<ChainStep> chain_step_from_typed(const TypedValue& v) {
  if (v.kind == Kind::String) return ChainStep{v.text};
  auto r = recipe_from_typed(v);
  if (!r) return fail(std::string(kStepMismatch));
  return ChainStep{Box<Recipe>(std::move(*r))};
}

Result<Confirm> confirm_from_typed(const TypedValue& v) {
  if (v.kind == Kind::Bool) return Confirm{v.flag};
  if (v.kind == Kind::String) return Confirm{v.text};
  return fail(std::string(kConfirmMismatch));
}

}  // namespace pelk::yaml
