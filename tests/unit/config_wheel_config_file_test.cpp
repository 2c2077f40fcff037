// A project's .pelk.yml read into the wheel configuration, with the default
// wheel and the alert where the file cannot be used; and the agents file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/default_wheels.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_config_file.hpp"
#include "os/os.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

// Builds a configuration with only the wheel set, which is the form the fallback takes: no agents,
// race or test.
PelkFile wheel_only(std::vector<Recipe> wheel) {
  PelkFile f;
  f.wheel = std::move(wheel);
  return f;
}

// The one alert a broken file gives, compared byte for byte.
const std::string kAlert = ".pelk.yml has a typo somewhere, so you're on the default wheel.";

// Some inputs give an empty wheel and no alert: empty or comment-only text, a bare document
// marker, and "wheel:" with nothing after it. Others give the Node default with the alert: "wheel:
// ~", a stray "]" after the mapping, a second document, agents without a wheel, an agent with no
// mode, and a list of plain strings.
TEST(ConfigWheelConfig, FromText) {
  struct Case {
    const char* yaml;
    std::vector<std::string> wheel;  // {"<default>"} for the node default
    bool alert;
  };
  const std::vector<std::string> def = {"<default>"};
  const Case cases[] = {
      {"", {}, false},
      {"# comments only\n", {}, false},
      {"---\n", {}, false},
      {"wheel:\n", {}, false},
      {"wheel: [{name: a}]\n", {"a"}, false},
      {"- name: a\n- name: b\n", {"a", "b"}, false},
      {"wheel: ~\n", def, true},
      {"wheel: [{name: a}]\n]\n", def, true},
      {"wheel: []\n---\nwheel: []\n", def, true},
      {"agents: {x: {command: c, mode: terminal}}\n", def, true},
      {"wheel: [{name: a}]\nagents: {x: {command: c}}\n", def, true},
      {"- a\n", def, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    WheelConfigRead got = wheel_config_from_text(c.yaml, ProjectKind::Node);
    // The sentinel compares the whole configuration with the default; other cases compare only the
    // slice names, in order.
    if (c.wheel == def) {
      EXPECT_EQ(got.wheel_config, wheel_only(default_wheel(ProjectKind::Node)));
    } else {
      std::vector<std::string> names;
      for (const Recipe& r : got.wheel_config.wheel) names.push_back(r.name);
      EXPECT_EQ(names, c.wheel);
    }
    EXPECT_EQ(got.alert.has_value(), c.alert);
    if (got.alert) {
      EXPECT_EQ(*got.alert, kAlert);
    }
  }
  // Pins the alert's length, so a change of its wording must update both kAlert and this count.
  EXPECT_EQ(kAlert.size(), 63u);

  // The bare list brings no agents, race or test; the mapping keeps them.
  auto bare = wheel_config_from_text("- name: a\n", ProjectKind::Generic);
  EXPECT_FALSE(bare.wheel_config.agents || bare.wheel_config.race || bare.wheel_config.test);
  auto full = wheel_config_from_text("wheel: []\nrace: [a, b]\nagents: {r: {command: c, mode: terminal}}\n",
                                     ProjectKind::Generic);
  EXPECT_EQ(full.wheel_config.race, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(full.wheel_config.agents);
  EXPECT_EQ(full.wheel_config.agents->at("r").mode, AgentMode::Terminal);
}

// The temporary folder is both the project root and HOME, so the project's .pelk.yml and the
// user's .pelk/agents.yml are both written under root_.
class ConfigWheelConfigFiles : public ::testing::Test {
 protected:
  // Binary mode keeps bytes such as a lone \xe9 exactly as given; parent folders are made first.
  void write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
  }
  // The project is Python, so every fallback here is the Python default.
  WheelConfigRead read() { return read_wheel_config(Project{root_, ProjectKind::Python, "p"}); }

  testing_support::TempDir tmp_{"wheelcfg"};
  std::string root_ = tmp_.path();
  testing_support::ScopedEnv home_{"HOME", root_};
};

// A missing, non-UTF-8, oversized or non-regular .pelk.yml gives the default wheel with no alert.
// A readable file that fails to parse raises the alert instead.
TEST_F(ConfigWheelConfigFiles, UnreadableFilesGiveTheDefaultWithoutAlert) {
  const PelkFile fallback = wheel_only(default_wheel(ProjectKind::Python));
  auto expect_default = [&](const char* what) {
    WheelConfigRead got = read();
    EXPECT_EQ(got.wheel_config, fallback) << what;
    EXPECT_FALSE(got.alert) << what;
  };
  expect_default("missing");

  // \xe9 alone is not valid UTF-8, though the YAML itself would be fine.
  write(".pelk.yml", "wheel: [{name: caf\xe9}]\n");
  expect_default("not UTF-8");

  std::filesystem::remove(root_ + "/.pelk.yml");
  std::filesystem::create_directory(root_ + "/.pelk.yml");
  expect_default("a folder");
  std::filesystem::remove(root_ + "/.pelk.yml");

  // A link to a device or a pipe must neither hang nor read without end.
  ASSERT_EQ(::symlink("/dev/zero", (root_ + "/.pelk.yml").c_str()), 0);
  expect_default("link to /dev/zero");
  std::filesystem::remove(root_ + "/.pelk.yml");
  // A FIFO with no writer would block a plain open for reading, so the reader must not wait on it.
  ASSERT_EQ(::mkfifo((root_ + "/.pelk.yml").c_str(), 0600), 0);
  expect_default("fifo");
  std::filesystem::remove(root_ + "/.pelk.yml");

  // The text is valid YAML, but the comment line pushes it past kMaxConfigFileBytes.
  write(".pelk.yml", "wheel: []\n# " + std::string(kMaxConfigFileBytes, 'x') + "\n");
  expect_default("over the size cap");
}

// The page gets the one alert; the log gets the reader's own message, with its
// line and column, for the form the file has (a mapping, or a bare list).
TEST_F(ConfigWheelConfigFiles, ABrokenFileLogsWhereItBreaks) {
  // Each text comes with the parser for its form, called directly to get the message the log must
  // carry.
  struct Case {
    const char* text;
    Result<bool> (*reader)(std::string_view);
  };
  const Case cases[] = {
      {"wheel:\n  - name: a\n   run: b\n",
       [](std::string_view t) -> Result<bool> {
         // PELK_TRY hands the error back early; the parsed value itself is dropped.
         PELK_TRY(yaml_read_pelk_file(t));
         return true;
       }},
      {"wheel:\n- name: a\n  worktree: 3\n",
       [](std::string_view t) -> Result<bool> {
         PELK_TRY(yaml_read_pelk_file(t));
         return true;
       }},
      {"# recipes\n- name: a\n- run: make\n",
       [](std::string_view t) -> Result<bool> {
         PELK_TRY(yaml_read_recipe_list(t));
         return true;
       }},
  };
  for (const Case& c : cases) {
    write(".pelk.yml", c.text);
    // Captures log output while this object lives, so each case sees only its own read.
    testing_support::LogCapture log;
    WheelConfigRead got = read();
    EXPECT_EQ(got.alert, std::optional<std::string>(kAlert)) << c.text;
    // The direct read must fail with a message naming a line, and that same message must appear in
    // the log.
    Result<bool> reader = c.reader(c.text);
    ASSERT_FALSE(reader.ok()) << c.text;
    EXPECT_NE(reader.error().find(" at line "), std::string::npos) << reader.error();
    // The log line is the prefix, the file's short name, its full path, the reader's message and "
    // (invalid)".
    EXPECT_EQ(log.text(), "pelk: warning: .pelk.yml: " + root_ + "/.pelk.yml: " + reader.error() + " (invalid)\n")
        << c.text;
  }
}

TEST_F(ConfigWheelConfigFiles, ReadableFiles) {
  write(".pelk.yml", "wheel:\n- name: Build\n  run: make\n");
  WheelConfigRead ok = read();
  ASSERT_EQ(ok.wheel_config.wheel.size(), 1u);
  EXPECT_EQ(ok.wheel_config.wheel[0].run, std::optional<std::string>("make"));
  EXPECT_FALSE(ok.alert);

  // "yes" is not taken as true for worktree, so this reads as a typo: default wheel plus alert.
  write(".pelk.yml", "wheel: [{name: a, worktree: yes}]\n");
  WheelConfigRead typo = read();
  EXPECT_EQ(typo.wheel_config, wheel_only(default_wheel(ProjectKind::Python)));
  EXPECT_EQ(typo.alert, std::optional<std::string>(kAlert));

  // Through a link to a regular file is fine.
  write("elsewhere.yml", "- name: linked\n");
  std::filesystem::remove(root_ + "/.pelk.yml");
  // The link leads to a regular file, so it is read like one.
  ASSERT_EQ(::symlink((root_ + "/elsewhere.yml").c_str(), (root_ + "/.pelk.yml").c_str()), 0);
  WheelConfigRead linked = read();
  ASSERT_EQ(linked.wheel_config.wheel.size(), 1u);
  EXPECT_EQ(linked.wheel_config.wheel[0].name, "linked");
}

// No agents file gives no table, and an empty file gives an empty table that is present. An entry
// without a mode makes the whole file refused.
TEST_F(ConfigWheelConfigFiles, UserAgents) {
  EXPECT_FALSE(read_user_agents());
  write(".pelk/agents.yml", "claude: {command: my-claude, mode: terminal}\n");
  auto agents = read_user_agents();
  ASSERT_TRUE(agents);
  EXPECT_EQ(*agents, (AgentTable{{"claude", AgentSpec{"my-claude", AgentMode::Terminal}}}));

  write(".pelk/agents.yml", "");
  EXPECT_EQ(read_user_agents(), std::optional<AgentTable>(AgentTable{}));

  // One broken entry refuses the whole file.
  write(".pelk/agents.yml", "a: {command: x, mode: terminal}\nb: {command: y}\n");
  EXPECT_FALSE(read_user_agents());
}

}  // namespace
}  // namespace pelk
