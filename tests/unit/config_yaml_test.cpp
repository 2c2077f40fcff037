// The YAML readers of .pelk.yml and agents.yml: what each form reads as, and
// the exact refusal of everything else. Accepted wheels are shown as the JSON
// the pages get (absent fields left out), so absent and empty stay apart.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "config/recipe_json.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_config_file.hpp"

namespace pelk {
namespace {

std::string wheel_json(const std::vector<Recipe>& wheel) {
  std::string out = "[";
  for (std::size_t i = 0; i < wheel.size(); ++i) {
    if (i) out += ',';
    EXPECT_TRUE(write_recipe_json(wheel[i], out).ok());
  }
  return out + "]";
}

// The wheel as JSON, or the refusal text.
std::string read_pelk(const std::string& yaml) {
  auto f = yaml_read_pelk_file(yaml);
  return f ? wheel_json(f->wheel) : f.error();
}

std::string read_list(const std::string& yaml) {
  auto l = yaml_read_recipe_list(yaml);
  return l ? wheel_json(*l) : l.error();
}

std::string read_agents(const std::string& yaml) {
  auto a = yaml_read_agent_map(yaml);
  if (!a) return a.error();
  std::string out;
  for (const auto& [name, agent_spec] : *a)
    out += name + "=" + agent_spec.command + (agent_spec.mode == AgentMode::Terminal ? "/terminal;" : "/background;");
  return out;
}

struct Case {
  const char* yaml;
  const char* want;
};

TEST(ConfigYaml, DocumentsAndEmptyText) {
  const Case pelk_cases[] = {
      {"", "missing field `wheel` at line 1 column 1"},
      {"# only a comment\n\n", "missing field `wheel` at line 1 column 1"},
      {"---\n", "missing field `wheel` at line 2 column 1"},
      {"wheel:\n", "[]"},
      {"wheel: ~\n", "invalid type: unit value, expected a sequence at line 1 column 8"},
      {"wheel: []\n---\nwheel: []\n", "deserializing from YAML containing more than one document is not supported"},
      // A syntax error after a complete value still refuses the text.
      {"wheel: []\n]\n",
       "did not find expected key at line 2 column 1, while parsing a block mapping at line 1 column 1"},
      {"wheel: [\n",
       "did not find expected node content at line 2 column 1, while parsing a flow node at line 2 column 1"},
      {"wheel: []\nfoo: \"\x01\"\n", "control characters are not allowed at byte 16"},
      {"wheel: *nope\n", "found undefined alias at line 1 column 8"},
      {"agents: {}\n", "missing field `wheel` at line 1 column 1"},
      {"- name: a\n", "invalid type: sequence, expected struct PelkFile at line 1 column 1"},
      {"just text\n", "invalid type: string \"just text\", expected struct PelkFile at line 1 column 1"},
  };
  for (const auto& c : pelk_cases) EXPECT_EQ(read_pelk(c.yaml), c.want) << c.yaml;

  // The bare form: the empty document is an empty list.
  const Case list_cases[] = {
      {"", "[]"},
      {"# nothing\n", "[]"},
      {"---\n", "[]"},
      {"- name: a\n- name: b\n", R"([{"name":"a"},{"name":"b"}])"},
      {"~\n", "invalid type: unit value, expected a sequence at line 1 column 1"},
      {"wheel: []\n", "invalid type: map, expected a sequence at line 1 column 1"},
  };
  for (const auto& c : list_cases) EXPECT_EQ(read_list(c.yaml), c.want) << c.yaml;
}

TEST(ConfigYaml, RecipeFields) {
  const Case cases[] = {
      {"wheel: [{name: a}]", R"([{"name":"a"}])"},
      // Required text: any scalar as written.
      {"wheel: [{name: 42}]", R"([{"name":"42"}])"},
      {"wheel: [{name: ~}]", R"([{"name":"~"}])"},
      {"wheel:\n- name:\n", R"([{"name":""}])"},
      {"wheel: [{name: [a]}]", "invalid type: sequence, expected a string at line 1 column 16"},
      // Optional text: a null form is absent, a quoted empty text present.
      {"wheel:\n- name: a\n  run:\n  icon: ~\n  agent: NULL\n  ask: ''\n", R"([{"name":"a","ask":""}])"},
      {"wheel: [{name: a, run: \"\", icon: '~', agent: \"null\"}]",
       R"([{"name":"a","icon":"~","agent":"null","run":""}])"},
      {"wheel: [{name: a, run: !!null null}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, run: !!null }]", "invalid value: string \"\", expected null at line 1 column 24"},
      {"wheel: [{name: a, run: !!null x}]", "invalid value: string \"x\", expected null at line 1 column 24"},
      {"wheel: [{name: a, run: !x ~}]", R"([{"name":"a","run":"~"}])"},
      {"wheel: [{name: a, run: true}]", R"([{"name":"a","run":"true"}])"},
      {"wheel: [{name: a, run: {x: 1}}]", "invalid type: map, expected a string at line 1 column 24"},
      {"wheel:\n- name: a\n  run: |\n    two\n    lines\n", R"([{"name":"a","run":"two\nlines\n"}])"},
      // Flag: the six boolean words only.
      {"wheel: [{name: a, worktree: True}]", R"([{"name":"a","worktree":true}])"},
      {"wheel: [{name: a, worktree: FALSE}]", R"([{"name":"a","worktree":false}])"},
      {"wheel: [{name: a, worktree: ~}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, worktree: yes}]", "invalid type: string \"yes\", expected a boolean at line 1 column 29"},
      {"wheel: [{name: a, worktree: 'true'}]", "invalid type: string \"true\", expected a boolean at line 1 column 29"},
      {"wheel: [{name: a, worktree: 1}]", "invalid type: integer `1`, expected a boolean at line 1 column 29"},
      // Children: absent on a null form, present when empty.
      {"wheel: [{name: a, children: []}]", R"([{"name":"a","children":[]}])"},
      {"wheel: [{name: a, children: ~}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, children: [{name: b, children: [{name: c}]}]}]",
       R"([{"name":"a","children":[{"name":"b","children":[{"name":"c"}]}]}])"},
      {"wheel: [{name: a, children: x}]", "invalid type: string \"x\", expected a sequence at line 1 column 29"},
      {"wheel: [{name: a, children: [[b]]}]", "invalid type: sequence, expected struct Recipe at line 1 column 30"},
      // Confirm: bool flag, any string a question, anything else refused.
      {"wheel: [{name: a, confirm: TRUE}]", R"([{"name":"a","confirm":true}])"},
      {"wheel: [{name: a, confirm: false}]", R"([{"name":"a","confirm":false}])"},
      {"wheel: [{name: a, confirm: yes}]", R"([{"name":"a","confirm":"yes"}])"},
      {"wheel: [{name: a, confirm: \"false\"}]", R"([{"name":"a","confirm":"false"}])"},
      {"wheel: [{name: a, confirm: ''}]", R"([{"name":"a","confirm":""}])"},
      {"wheel: [{name: a, confirm: ~}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, confirm: 1}]", "data did not match any variant of untagged enum Confirm at line 1 column 28"},
      {"wheel: [{name: a, confirm: [x]}]",
       "data did not match any variant of untagged enum Confirm at line 1 column 28"},
      {"wheel: [{name: a, confirm: !foo x}]",
       "data did not match any variant of untagged enum Confirm at line 1 column 28"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pelk(c.yaml), c.want) << c.yaml;
}

TEST(ConfigYaml, MappingKeys) {
  const Case cases[] = {
      // Keys match exactly; unknown ones are skipped whatever they hold.
      {"wheel: [{Name: a}]", "missing field `name` at line 1 column 9"},
      {"wheel: [{Name: A, name: a, extra: {deep: [1, {x: y}]}}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, 3: ls, true: x}]", R"([{"name":"a"}])"},
      {"wheel: [{\"name\": a}]", R"([{"name":"a"}])"},
      {"wheel: [{name: a, name: b}]", "duplicate field `name` at line 1 column 19"},
      // The duplicate is found before its (wrong) value is read.
      {"wheel: [{run: a, run: [x]}]", "duplicate field `run` at line 1 column 18"},
      {"wheel: [{name: a, [k]: 1}]", "invalid type: sequence, expected field identifier at line 1 column 19"},
      {"wheel: [{name: a, {k: v}: 1}]", "invalid type: map, expected field identifier at line 1 column 19"},
      // A merge key is an unknown key: nothing is merged.
      {"base: &b {name: a}\nwheel: [{<<: *b}]", "missing field `name` at line 2 column 9"},
      // Other fields' errors come before the missing name, in document order.
      {"wheel: [{run: [x]}]", "invalid type: sequence, expected a string at line 1 column 15"},
      {"wheel: [{}]", "missing field `name` at line 1 column 9"},
      {"wheel: [ ]", "[]"},
      {"wheel:\n-\n", "missing field `name` at line 2 column 2"},
      {"wheel: [~]", "invalid type: unit value, expected struct Recipe at line 1 column 9"},
      {"wheel: [slice]", "invalid type: string \"slice\", expected struct Recipe at line 1 column 9"},
      {"wheel: [[a, b]]", "invalid type: sequence, expected struct Recipe at line 1 column 9"},
      {"wheel: []\nwheel: []", "duplicate field `wheel` at line 2 column 1"},
      // Anchors and aliases stand for their node, keys included.
      {"k: &k name\nr: &r {*k: a, run: x}\nwheel: [*r, *r]", R"([{"name":"a","run":"x"},{"name":"a","run":"x"}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pelk(c.yaml), c.want) << c.yaml;
}

TEST(ConfigYaml, ThenSteps) {
  const Case cases[] = {
      {"wheel: [{name: s, then: [a, {name: b, run: r}, [c, ~, ~, ls]]}]",
       R"([{"name":"s","then":["a",{"name":"b","run":"r"},{"name":"c","run":"ls"}]}])"},
      {"wheel: [{name: s, then: []}]", R"([{"name":"s","then":[]}])"},
      {"wheel: [{name: s, then: ~}]", R"([{"name":"s"}])"},
      {"wheel: [{name: s, then: a}]", "invalid type: string \"a\", expected a sequence at line 1 column 25"},
      // A quoted number is a name; plain numbers, booleans and nulls fit no step.
      {"wheel: [{name: s, then: ['42', \"true\"]}]", R"([{"name":"s","then":["42","true"]}])"},
      {"wheel: [{name: s, then: [42]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [true]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [~]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel:\n- name: s\n  then:\n  -\n",
       "data did not match any variant of untagged enum ChainStep at line 4 column 4"},
      // Inside a step, types count: a number is no name, keys may be positions.
      {"wheel: [{name: s, then: [{name: 42}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{0: x, 3: ls, 9: skipped, 12: y}]}]",
       R"([{"name":"s","then":[{"name":"x","run":"ls"}]}])"},
      {"wheel: [{name: s, then: [{name: x, -1: y}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{name: x, true: y}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{name: a, name: b}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{0: a, name: b}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [[]]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [[a, b, c, d, [], e, true, [x], yes]]}]",
       R"([{"name":"s","then":[{"name":"a","icon":"b","agent":"c","run":"d","children":[],"ask":"e","worktree":true,"then":["x"],"confirm":"yes"}]}])"},
      {"wheel: [{name: s, then: [[a, b, c, d, [], e, true, [x], yes, extra]]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      {"wheel: [{name: s, then: [{name: x, worktree: 'true'}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
      // Nested inside a step: children and steps of steps, all typed.
      {"wheel: [{name: s, then: [{name: x, children: [[c, ~, local]], then: [y, [z]], confirm: NO}]}]",
       R"([{"name":"s","then":[{"name":"x","children":[{"name":"c","agent":"local"}],"then":["y",{"name":"z"}],"confirm":"NO"}]}])"},
      {"wheel: [{name: s, then: [{name: x, children: [{name: 1}]}]}]",
       "data did not match any variant of untagged enum ChainStep at line 1 column 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pelk(c.yaml), c.want) << c.yaml;
}

TEST(ConfigYaml, PelkFileOtherFields) {
  auto f = yaml_read_pelk_file(
      "wheel: []\n"
      "agents:\n  reviewer: {command: rev \"$PELK_PROMPT\", mode: background}\n"
      "race: [claude, 42, ~]\n"
      "test: npm test\n"
      "unknown: [1, 2]\n");
  ASSERT_TRUE(f.ok()) << f.error();
  ASSERT_TRUE(f->agents);
  EXPECT_EQ(*f->agents, (AgentTable{{"reviewer", AgentSpec{"rev \"$PELK_PROMPT\"", AgentMode::Background}}}));
  EXPECT_EQ(f->race, (std::vector<std::string>{"claude", "42", "~"}));
  EXPECT_EQ(f->test, "npm test");

  auto bare = yaml_read_pelk_file("wheel: []\nagents:\nrace: ~\ntest:\n");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ(*bare, PelkFile{});

  const Case refused[] = {
      {"wheel: []\nagents: [a]\n", "invalid type: sequence, expected a map at line 2 column 9"},
      {"wheel: []\nagents: x\n", "invalid type: string \"x\", expected a map at line 2 column 9"},
      {"wheel: []\nagents: {a: {command: x}}\n", "missing field `mode` at line 2 column 13"},
      {"wheel: []\nrace: [a, [b]]\n", "invalid type: sequence, expected a string at line 2 column 11"},
      {"wheel: []\nrace: a\n", "invalid type: string \"a\", expected a sequence at line 2 column 7"},
      {"wheel: []\ntest: [a]\n", "invalid type: sequence, expected a string at line 2 column 7"},
  };
  for (const auto& c : refused) EXPECT_EQ(read_pelk(c.yaml), c.want) << c.yaml;
}

TEST(ConfigYaml, AgentsFile) {
  const Case cases[] = {
      {"", ""},
      {"# none yet\n", ""},
      {"~", "invalid type: unit value, expected a map at line 1 column 1"},
      {"''", "invalid type: string \"\", expected a map at line 1 column 1"},
      {"- a", "invalid type: sequence, expected a map at line 1 column 1"},
      {"a: {command: x, mode: background}\nb: {mode: terminal, command: y, other: 1}", "a=x/background;b=y/terminal;"},
      // The later of two equal names wins.
      {"a: {command: x, mode: background}\na: {command: y, mode: terminal}", "a=y/terminal;"},
      {"5: {command: 42, mode: terminal}", "5=42/terminal;"},
      {"? [k]\n: {command: x, mode: terminal}", "invalid type: sequence, expected a string at line 1 column 3"},
      {"a: {command: x, mode: background, mode: terminal}", "duplicate field `mode` at line 1 column 35"},
      {"a: {mode: background}", "missing field `command` at line 1 column 4"},
      {"a: {command: x}", "missing field `mode` at line 1 column 4"},
      {"a: {}", "missing field `command` at line 1 column 4"},
      {"a:", "missing field `command` at line 1 column 3"},
      {"a: [x, background]", "invalid type: sequence, expected struct AgentSpec at line 1 column 4"},
      {"a: {command: {x: 1}, mode: terminal}", "invalid type: map, expected a string at line 1 column 14"},
      // Mode: the word in any quoting, or a local tag on a plain null value.
      {"a: {command: x, mode: \"terminal\"}", "a=x/terminal;"},
      {"a: {command: x, mode: !terminal }", "a=x/terminal;"},
      {"a: {command: x, mode: !background ~}", "a=x/background;"},
      {"a: {command: x, mode: !terminal ''}", "invalid value: string \"\", expected null at line 1 column 23"},
      {"a: {command: x, mode: !terminal now}", "invalid value: string \"now\", expected null at line 1 column 23"},
      {"a: {command: x, mode: !other }",
       "unknown variant `other`, expected `background` or `terminal` at line 1 column 23"},
      {"a: {command: x, mode: Terminal}",
       "unknown variant `Terminal`, expected `background` or `terminal` at line 1 column 23"},
      {"a: {command: x, mode: }", "unknown variant ``, expected `background` or `terminal` at line 1 column 23"},
      {"a: {command: x, mode: ~}", "unknown variant `~`, expected `background` or `terminal` at line 1 column 23"},
      {"a: {command: x, mode: [a]}",
       "invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 23"},
      {"a: {command: x, mode: !terminal [a]}", "invalid type: sequence, expected null at line 1 column 23"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_agents(c.yaml), c.want) << c.yaml;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ConfigYaml, NestingLimit) {
  // The top mapping is level 1, so a skipped value may add 127 levels.
  EXPECT_EQ(read_pelk("wheel: []\nx: " + nested(127)), "[]");
  EXPECT_EQ(read_pelk("wheel: []\nx: " + nested(128)), "recursion limit exceeded at line 2 column 131");
  // Very deep text ends at the limit instead of exhausting the stack.
  EXPECT_EQ(read_pelk("x: " + nested(200000)), "recursion limit exceeded at line 1 column 131");

  // Aliases add depth: a node that holds itself, and a deep anchor used deep.
  EXPECT_EQ(read_pelk("wheel: [{name: s, then: [&a [*a]]}]"), "recursion limit exceeded at line 1 column 26");
  std::string deep_alias = "d: &d " + nested(100) + "\nwheel: [{name: s, then: [" + std::string(30, '[') + "*d" +
                           std::string(30, ']') + "]}]\n";
  EXPECT_EQ(read_pelk(deep_alias).substr(0, 24), "recursion limit exceeded");
}

// a0 holds ten texts, each further level ten aliases of the one before.
std::string laughs(int levels, const std::string& indent) {
  std::string s = indent + "- &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int l = 1; l <= levels; ++l) {
    s += indent + "- &a" + std::to_string(l) + " [";
    for (int k = 0; k < 10; ++k) s += (k ? ", *a" : "*a") + std::to_string(l - 1);
    s += "]\n";
  }
  return s;
}

TEST(ConfigYaml, AliasBombsEndQuickly) {
  // Inside one step (read whole into a typed value).
  EXPECT_EQ(read_pelk("wheel:\n- name: s\n  then:\n  -\n" + laughs(7, "    ")), "repetition limit exceeded");
  // As recipes: every level a list of children.
  std::string recipes = "r0: &r0 {name: r}\n";
  for (int l = 1; l <= 8; ++l) {
    recipes += "r" + std::to_string(l) + ": &r" + std::to_string(l) + " {name: r, children: [";
    for (int k = 0; k < 10; ++k) recipes += (k ? ", *r" : "*r") + std::to_string(l - 1);
    recipes += "]}\n";
  }
  EXPECT_EQ(read_pelk(recipes + "wheel: [*r8]\n"), "repetition limit exceeded");
  // Few jumps, each to a large node: capped by the nodes read through aliases.
  std::string big = "big: &big [";
  for (int k = 0; k < 2000; ++k) big += (k ? ", {name: a}" : "{name: a}");
  big += "]\nwheel:\n";
  for (int k = 0; k < 200; ++k) big += "- {name: w, children: *big}\n";
  EXPECT_EQ(read_pelk(big), "repetition limit exceeded");
  // Unread values are never expanded, so a bomb there costs nothing.
  EXPECT_EQ(read_pelk("wheel: []\nunused:\n" + laughs(9, "  ")), "[]");

  // Moderate reuse stays well inside the limits.
  std::string reuse = "r: &r {name: shared, run: x}\nwheel:\n";
  for (int k = 0; k < 50; ++k) reuse += "- *r\n";
  auto f = yaml_read_pelk_file(reuse);
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->wheel.size(), 50u);
}

// Shapes of about 60 KB that multiply one long text: one anchored text behind
// ten thousand aliases, and a tag prefix behind thousands of short tags (under
// a key nobody reads).
std::string aliased_long_text() {
  std::string s = "t: &a \"" + std::string(32 << 10, 'x') + "\"\nwheel: []\nrace: [";
  for (int k = 0; k < 10000; ++k) s += k ? ", *a" : "*a";
  return s + "]\n";
}
std::string tags_with_a_long_prefix() {
  std::string s = "%TAG !x! tag:" + std::string(32 << 10, 'p') + ":\n---\nwheel: []\nunused: [";
  for (int k = 0; k < 4000; ++k) s += k ? ", !x!a 1" : "!x!a 1";
  return s + "]\n";
}

TEST(ConfigYaml, TextsMultipliedPastTheBudgetAreRefused) {
  const std::regex refusal(R"(the text this document makes exceeds \d+ bytes at line \d+ column \d+)");
  for (const std::string& yaml : {aliased_long_text(), tags_with_a_long_prefix()}) {
    ASSERT_LT(yaml.size(), 160u << 10);
    std::string got = read_pelk(yaml);
    EXPECT_TRUE(std::regex_match(got, refusal)) << got;
    // The user gets the typo alert and the default wheel.
    EXPECT_TRUE(wheel_config_from_text(yaml, ProjectKind::Generic).alert);
  }
  // The same long text used a few times is fine.
  std::string few = "t: &a \"" + std::string(32 << 10, 'x') + "\"\nwheel: []\nrace: [*a, *a, *a]\n";
  auto f = yaml_read_pelk_file(few);
  ASSERT_TRUE(f.ok()) << f.error();
  ASSERT_TRUE(f->race);
  EXPECT_EQ(f->race->size(), 3u);
}

}  // namespace
}  // namespace pelk
