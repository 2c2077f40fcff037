// Recipes, follow-up steps and confirmations read from a typed YAML value:
// the reading used inside `then`, where a step is tried as a name first and
// as a recipe second. Here scalar types count (a text field takes only a
// string), a mapping key may be a field's position, and a sequence is a
// recipe in positional form.
#pragma once

#include "base/result.hpp"
#include "config/recipe.hpp"
#include "config/yaml_typed_value.hpp"

namespace pelk::yaml {

inline constexpr std::string_view kStepMismatch = "data did not match any variant of untagged enum ChainStep";
inline constexpr std::string_view kConfirmMismatch = "data did not match any variant of untagged enum Confirm";

Result<Recipe> recipe_from_typed(const TypedValue& v);

// A string is a step by name; otherwise a recipe, or kStepMismatch.
Result<ChainStep> chain_step_from_typed(const TypedValue& v);

// A boolean is a flag, a string a question; otherwise kConfirmMismatch. The
// caller treats a null form as absent before calling.
Result<Confirm> confirm_from_typed(const TypedValue& v);

}  // namespace pelk::yaml
