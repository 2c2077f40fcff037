/*
 * Builds the default agent table, which maps a name to a shell command and a mode, and layers user
 * and project tables over it. Because layering starts from builtin_agents, every layered table
 * keeps each built-in name, though a user entry may replace its spec.
 */
#include "app/builtin_agents.hpp"

namespace pelk {

namespace {
constexpr std::string_view kClaude =
    R"(claude -p "$PELK_PROMPT" --permission-mode auto --output-format stream-json --verbose)";
}

// Copies the text between matches unchanged and the replacement at each match, so "x -p y" gives
// "x -p --model opus y". A longer flag such as "--permission-mode" is not matched, since its "p"
// is not followed by a space.
std::string with_model(std::string_view text, std::string_view model) {
  constexpr std::string_view kFlag = "-p ";
  std::string replacement = "-p --model " + std::string(model) + " ";
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(kFlag, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + kFlag.size();  // carry on after the original text, never inside the replacement
  }
  out.append(text.substr(from));
  return out;
}

AgentTable builtin_agents() {
  using M = AgentMode;
  AgentTable t;
  t["claude"] = {std::string(kClaude), M::Background};
  t["codex"] = {R"(codex exec --full-auto "$PELK_PROMPT")", M::Background};
  t["gemini"] = {R"(gemini -p "$PELK_PROMPT")", M::Background};
  t["ghostty"] = {R"(claude "$PELK_PROMPT")", M::Terminal};
  t["plan"] = {R"(claude --permission-mode plan "$PELK_PROMPT")", M::Terminal};
  t["claude-opus"] = {with_model(kClaude, "opus"), M::Background};
  t["claude-sonnet"] = {with_model(kClaude, "sonnet"), M::Background};
  t["terminal"] = {R"(eval "$PELK_PROMPT")", M::Terminal};
  t["local"] = {R"(eval "$PELK_PROMPT")", M::Background};
  return t;
}

AgentTable layer_agents(const std::optional<AgentTable>& user, const std::optional<AgentTable>& project) {
  AgentTable t = builtin_agents();
  if (user)
    for (const auto& [name, agent_spec] : *user) t[name] = agent_spec;
  if (project)
    for (const auto& [name, agent_spec] : *project) t.emplace(name, agent_spec);  // an existing name wins
  return t;
}

}  // namespace pelk
