/*
 * Chooses the race's agents: a configured list of two or more is returned as it stands, otherwise
 * a fixed pair chosen by whether codex is listed and installed.
 */
#include "page_records/pick_racers.hpp"

#include "jobs/launch.hpp"

namespace pelk {

std::vector<std::string> pick_racers(const AgentTable& agents, const std::optional<std::vector<std::string>>& race) {
  if (race && race->size() >= 2) return *race;
  auto codex = agents.find("codex");
  if (codex != agents.end() && is_installed(codex->second.command)) return {"claude", "codex"};
  return {"claude-opus", "claude-sonnet"};
}

}  // namespace pelk
