// Project and wheel configuration, as the rest of the program uses it: the
// recipe model, projects and their roots, path equality, the default wheels,
// the configuration files and the recipe JSON of the pages.
#pragma once

#include "config/default_wheels.hpp"
#include "config/paths.hpp"
#include "config/pelk_file_yaml.hpp"
#include "config/project.hpp"
#include "config/project_root.hpp"
#include "config/recipe.hpp"
#include "config/recipe_json.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_config_file.hpp"
#include "config/wheel_file_text.hpp"
