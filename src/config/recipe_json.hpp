// Recipes as JSON: the form written for the pages and the reading of what the
// pages send back. Every recipe written reads back equal.
//
// Written form: compact, keys in field order, `name` always, every other field
// only when present (never null); `worktree` also when false; a present empty
// text as "". A step is a string (by name) or a recipe object; a confirmation
// is a boolean (flag) or a string (question).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "config/recipe.hpp"

namespace pelk {

// Objects nest at most this deep while a recipe is read.
inline constexpr int kMaxRecipeJsonDepth = 128;

// The recipe as an ordered JSON object, for records that carry it.
Json recipe_json(const Recipe& r);

// Appends the recipe's compact JSON text to `out`. Text that is not valid
// UTF-8 is written with U+FFFD in its place, so writing never fails.
Status write_recipe_json(const Recipe& r, std::string& out);

// Reads a recipe from the pages: an object with the recipe keys (`name`
// required, unknown keys ignored, null meaning absent), or an array of the
// nine fields by position. Object keys are read in byte order (plain json),
// which decides whose error is reported first.
Result<Recipe> read_recipe(const nlohmann::json& value);

}  // namespace pelk
