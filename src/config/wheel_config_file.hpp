// Reading a project's .pelk.yml into the wheel configuration, falling back to
// the default wheel, and reading the user's agents file. Both files come from
// outside (cloned repositories), so only regular files up to
// kMaxConfigFileBytes are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/project.hpp"
#include "config/recipe.hpp"

namespace pelk {

inline constexpr std::size_t kMaxConfigFileBytes = 4u << 20;

// Shown on the wheel when .pelk.yml is readable but fits neither form.
inline constexpr std::string_view kWheelTypoAlert = ".pelk.yml has a typo somewhere, so you're on the default wheel.";

struct WheelConfigRead {
  PelkFile wheel_config;
  std::optional<std::string> alert;
};

// From the text of a readable .pelk.yml: a PelkFile mapping, else a bare list
// of recipes (no agents, race or test), else the default wheel with the alert.
WheelConfigRead wheel_config_from_text(std::string_view text, ProjectKind kind);

// The project's .pelk.yml. A file that cannot be read (missing, no access,
// not a regular file, over the size cap, not UTF-8) gives the default wheel
// without an alert; otherwise as wheel_config_from_text.
WheelConfigRead read_wheel_config(const Project& project);

// The user's agents file: ".pelk/agents.yml" in the home folder (relative to
// the working folder when there is no home). None when it cannot be read or
// is not a map of agents; it is then ignored as a whole.
std::optional<AgentTable> read_user_agents();

}  // namespace pelk
