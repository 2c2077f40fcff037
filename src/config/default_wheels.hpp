// The wheel a project gets when it has no usable .pelk.yml, one per kind, and
// the two small constructors the built-in slices are made with.
#pragma once

#include <string>
#include <vector>

#include "config/project.hpp"
#include "config/recipe.hpp"

namespace pelk {

// A recipe with the four texts present (an empty text stays present and
// empty); every other field absent.
Recipe make_recipe(std::string name, std::string icon, std::string agent, std::string run);

// The Ask slice: name "Ask", icon "text.bubble", agent "ask", no run.
Recipe ask_recipe();

// A new list at every call: six slices for apple, eight for the others.
std::vector<Recipe> default_wheel(ProjectKind kind);

}  // namespace pelk
