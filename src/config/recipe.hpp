// The recipe model: what a slice does, how agents start, and what a project's
// wheel file holds. Plain values; an optional field is absent or present, and a
// present text may be empty (absent and empty are different values). Field
// order is binding: writers emit keys in this order and the positional forms
// take elements in this order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/box.hpp"

namespace pelk {

struct Recipe;

// One follow-up step: a slice name (Named) or a whole recipe (Inline).
struct ChainStep {
  std::variant<std::string, Box<Recipe>> v;

  bool is_named() const { return v.index() == 0; }
  const std::string& named() const { return std::get<0>(v); }
  const Recipe& inline_recipe() const { return *std::get<1>(v); }
  friend bool operator==(const ChainStep&, const ChainStep&) = default;
};

// A recipe's confirmation: a flag (Flag) or a question text (Question).
using Confirm = std::variant<bool, std::string>;

struct Recipe {
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> agent;
  std::optional<std::string> run;
  std::optional<std::vector<Recipe>> children;
  std::optional<std::string> ask;
  std::optional<bool> worktree;
  std::optional<std::vector<ChainStep>> then;
  std::optional<Confirm> confirm;

  friend bool operator==(const Recipe&, const Recipe&) = default;
};

enum class AgentMode { Background, Terminal };

struct AgentSpec {
  std::string command;
  AgentMode mode = AgentMode::Background;
  friend bool operator==(const AgentSpec&, const AgentSpec&) = default;
};

using AgentTable = std::map<std::string, AgentSpec>;

// The contents of a project's .pelk.yml.
struct PelkFile {
  std::vector<Recipe> wheel;
  std::optional<AgentTable> agents;
  std::optional<std::vector<std::string>> race;
  std::optional<std::string> test;
  friend bool operator==(const PelkFile&, const PelkFile&) = default;
};

}  // namespace pelk
