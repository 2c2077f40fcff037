// The fields of a Recipe in their binding order, one row each: the key that
// names it, the kind of value it holds and, for a text, where it is stored.
// The three recipe readers (YAML, typed YAML, JSON) find fields by key or
// position here and store them through read_recipe_field, so a new field is
// one row (and, for a new kind of value, one function in each reader).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "config/recipe.hpp"

namespace pelk {

enum class RecipeFieldKind { Name, Text, Recipes, Flag, Steps, Confirm };

struct RecipeField {
  std::string_view key;
  RecipeFieldKind kind;
  std::optional<std::string> Recipe::*text = nullptr;  // for Text
};

inline constexpr std::array<RecipeField, 9> kRecipeFields = {{
    {"name", RecipeFieldKind::Name},
    {"icon", RecipeFieldKind::Text, &Recipe::icon},
    {"agent", RecipeFieldKind::Text, &Recipe::agent},
    {"run", RecipeFieldKind::Text, &Recipe::run},
    {"children", RecipeFieldKind::Recipes},
    {"ask", RecipeFieldKind::Text, &Recipe::ask},
    {"worktree", RecipeFieldKind::Flag},
    {"then", RecipeFieldKind::Steps},
    {"confirm", RecipeFieldKind::Confirm},
}};

// The position of the field named `key`; none for a key that names no field.
inline std::optional<std::size_t> recipe_field_named(std::string_view key) {
  for (std::size_t f = 0; f < kRecipeFields.size(); ++f)
    if (kRecipeFields[f].key == key) return f;
  return std::nullopt;
}

namespace recipe_fields_detail {
template <class Slot, class T>
Status store(Slot& slot, Result<T> value) {
  PELK_ASSIGN_OR_RETURN(slot, std::move(value));
  return {};
}
}  // namespace recipe_fields_detail

// Reads the value `v` of field `f` with `read` and stores it in `r`. `read`
// has one function per kind of value, each failing with its reader's text:
//   name(v) -> Result<std::string>
//   text(v) -> Result<std::optional<std::string>>
//   recipes(v) -> Result<std::optional<std::vector<Recipe>>>
//   flag(v) -> Result<std::optional<bool>>
//   steps(v) -> Result<std::optional<std::vector<ChainStep>>>
//   confirm(v) -> Result<std::optional<Confirm>>
// A field is read at most once per recipe, so a null value (none) leaves it
// absent.
template <class Read, class Value>
Status read_recipe_field(Recipe& r, std::size_t f, Read& read, const Value& v) {
  using recipe_fields_detail::store;
  switch (kRecipeFields[f].kind) {
    case RecipeFieldKind::Name:
      return store(r.name, read.name(v));
    case RecipeFieldKind::Text:
      return store(r.*kRecipeFields[f].text, read.text(v));
    case RecipeFieldKind::Recipes:
      return store(r.children, read.recipes(v));
    case RecipeFieldKind::Flag:
      return store(r.worktree, read.flag(v));
    case RecipeFieldKind::Steps:
      return store(r.then, read.steps(v));
    case RecipeFieldKind::Confirm:
      return store(r.confirm, read.confirm(v));
  }
  return {};
}

}  // namespace pelk
