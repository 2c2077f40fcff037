// The README's examples read by the program's own readers: the `.pelk.yml`
// example must load without a typo alert and give the recipes the README
// describes, its follow-up names must resolve, its run texts must not be
// refused; the agents file example must load; the built-in agents table must
// match the program's agents. Read from the source tree, so the README cannot
// drift from what the program does.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/builtin_agents.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_config_file.hpp"
#include "jobs/confirm.hpp"
#include "jobs/launch.hpp"
#include "jobs/placeholders.hpp"

namespace pelk {
namespace {

std::string readme_text() {
  std::ifstream in(std::string(PELK_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The bodies of the ```yaml blocks, in order.
std::vector<std::string> yaml_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::string* open = nullptr;
  for (const std::string& line : lines_of(text)) {
    if (!open && line == "```yaml") {
      open = &blocks.emplace_back();
    } else if (open && line == "```") {
      open = nullptr;
    } else if (open) {
      *open += line + "\n";
    }
  }
  EXPECT_EQ(open, nullptr) << "a ```yaml block is not closed";
  return blocks;
}

Recipe recipe(std::string name, std::optional<std::string> icon, std::optional<std::string> agent,
              std::optional<std::string> run) {
  Recipe r;
  r.name = std::move(name);
  r.icon = std::move(icon);
  r.agent = std::move(agent);
  r.run = std::move(run);
  return r;
}

void each_recipe(const std::vector<Recipe>& list, const std::function<void(const Recipe&)>& f) {
  for (const Recipe& r : list) {
    f(r);
    if (r.children) each_recipe(*r.children, f);
    if (r.then)
      for (const ChainStep& s : *r.then)
        if (!s.is_named()) each_recipe({s.inline_recipe()}, f);
  }
}

class ReadmeExample : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = yaml_blocks(readme_text());
    ASSERT_EQ(blocks_.size(), 2u) << "the README has the .pelk.yml example, then the agents file example";
  }
  std::vector<std::string> blocks_;
};

TEST_F(ReadmeExample, WheelFileReadsAsTheReadmeDescribesIt) {
  auto file = yaml_read_pelk_file(blocks_[0]);
  ASSERT_TRUE(file) << file.error();
  WheelConfigRead read = wheel_config_from_text(blocks_[0], ProjectKind::Node);
  EXPECT_FALSE(read.alert.has_value());
  EXPECT_EQ(read.wheel_config, *file);

  Recipe tests = recipe("Tests", "checkmark.seal", "local", "npm test 2>&1 | tail -60");
  Recipe fix = recipe("Fix it", "wrench.and.screwdriver", "codex",
                      "Run the tests, fix whatever fails, and repeat until they pass.");
  fix.worktree = true;
  fix.then = std::vector<ChainStep>{{std::string("Tests")}};
  Recipe review = recipe("Review", "checklist", std::nullopt,
                         "Review the uncommitted changes in {name} on {branch} and write the findings to "
                         ".pelk/out/review.md.");
  Recipe find = recipe("Find", "magnifyingglass", "local", "grep -rn -- {ask} src | head -40");
  find.ask = "what should I look for?";
  Recipe deploy = recipe("Deploy", "icloud.and.arrow.up", "local", "./deploy.sh 2>&1");
  deploy.confirm = Confirm{std::string("ship it live?")};
  Recipe push_tags = recipe("Push tags", std::nullopt, "local", "git push --tags 2>&1");
  push_tags.confirm = Confirm{true};
  Recipe release = recipe("Release", std::nullopt, "local", "git tag \"v$(date +%Y.%m.%d)\" && echo tagged");
  release.then = std::vector<ChainStep>{{Box<Recipe>(push_tags)}};
  Recipe more = recipe("More", "ellipsis", std::nullopt, std::nullopt);
  more.children = std::vector<Recipe>{
      recipe("Docs", std::nullopt, "aider", "Update the README so it matches what the code does."), release};

  PelkFile want;
  want.wheel = {tests, fix, review, find, deploy, more};
  want.agents = AgentTable{{"aider", AgentSpec{R"(aider --yes --message "$PELK_PROMPT")", AgentMode::Background}}};
  want.race = std::vector<std::string>{"claude", "codex"};
  want.test = "npm test";
  EXPECT_EQ(*file, want);
}

TEST_F(ReadmeExample, WheelFileRecipesWouldLaunch) {
  auto file = yaml_read_pelk_file(blocks_[0]);
  ASSERT_TRUE(file) << file.error();
  AgentTable agents = layer_agents(std::nullopt, file->agents);

  // Every named follow-up step is found (an unknown name is dropped silently
  // at run time), and the confirmations ask what the README says.
  auto steps = follow_up_steps(file->wheel[1], file->wheel);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].name, "Tests");
  EXPECT_EQ(confirm_prompt(file->wheel[4]), "ship it live?");
  EXPECT_EQ(confirm_prompt(file->wheel[5].children->at(1).then->at(0).inline_recipe()), "push tags? fr?");

  // Every recipe names a known agent, and no run text is refused before it
  // could start.
  each_recipe(file->wheel, [&](const Recipe& r) {
    if (r.children) return;
    auto agent = agents.find(r.agent.value_or("claude"));
    ASSERT_NE(agent, agents.end()) << r.name;
    Status checked = check_placeholders(r.run.value_or(""), agent->second.command);
    EXPECT_TRUE(checked) << r.name << ": " << checked.error();
  });
}

TEST_F(ReadmeExample, AgentsFileReadsAndReplacesABuiltInAgent) {
  auto table = yaml_read_agent_map(blocks_[1]);
  ASSERT_TRUE(table) << table.error();
  ASSERT_TRUE(table->contains("claude"));
  ASSERT_TRUE(table->contains("review"));
  EXPECT_EQ(table->at("review").mode, AgentMode::Terminal);
  AgentTable layered = layer_agents(*table, std::nullopt);
  EXPECT_EQ(layered.at("claude"), table->at("claude"));
  EXPECT_NE(layered.at("claude"), builtin_agents().at("claude"));
}

// The rows "| `name` | `command` | mode |" of the README's agents table.
TEST(ReadmeAgentsTable, MatchesTheBuiltInAgents) {
  AgentTable builtin = builtin_agents();
  std::size_t rows = 0;
  for (const std::string& line : lines_of(readme_text())) {
    if (!line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    if (cells.size() != 3 || (cells[2] != "background" && cells[2] != "terminal")) continue;
    if (!cells[1].starts_with('`')) continue;  // described in words
    std::string name = cells[0].substr(1, cells[0].size() - 2);
    std::string command = cells[1].substr(1, cells[1].find('`', 1) - 1);
    ASSERT_TRUE(builtin.contains(name)) << name;
    EXPECT_EQ(builtin.at(name).command, command) << name;
    EXPECT_EQ(builtin.at(name).mode, cells[2] == "terminal" ? AgentMode::Terminal : AgentMode::Background) << name;
    ++rows;
  }
  // claude, codex, gemini, ghostty, plan, local, terminal.
  EXPECT_EQ(rows, 7u);
}

}  // namespace
}  // namespace pelk
