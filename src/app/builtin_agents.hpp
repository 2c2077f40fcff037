// The agents every agent table starts from, and how the table is layered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/recipe.hpp"

namespace pelk {

// claude, codex, gemini, ghostty, plan, claude-opus, claude-sonnet, terminal
// and local. The two model variants are derived from the claude command at
// every call.
AgentTable builtin_agents();

// `text` with every "-p " replaced by "-p --model <model> ".
std::string with_model(std::string_view text, std::string_view model);

// Built-ins, then the user's agents file replacing same names, then the
// project's own agents adding new names only.
AgentTable layer_agents(const std::optional<AgentTable>& user, const std::optional<AgentTable>& project);

}  // namespace pelk
