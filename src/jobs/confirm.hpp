// The question to ask before a recipe runs.
#pragma once

#include <optional>
#include <string>

#include "config/recipe.hpp"

namespace pelk {

// None when the recipe runs without asking. The flag true gives
// "<name lower-cased>? fr?". A question text is trimmed; lower-cased it decides:
// "", "no", "off", "false" give none, "on", "yes", "true" the same question as
// the flag, anything else the trimmed text in its own case.
std::optional<std::string> confirm_prompt(const Recipe& recipe);

}  // namespace pelk
