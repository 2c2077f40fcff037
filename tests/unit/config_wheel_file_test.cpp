// The default wheels and the text of a new .pelk.yml: its header and layout,
// and that every value reads back as the same type.
#include <gtest/gtest.h>

#include <string>

#include "config/default_wheels.hpp"
#include "config/pelk_file_yaml.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_file_text.hpp"

namespace pelk {
namespace {

// Builds a configuration with only the wheel set, matching what a written default wheel reads back
// as.
PelkFile wheel_only(std::vector<Recipe> wheel) {
  PelkFile f;
  f.wheel = std::move(wheel);
  return f;
}

// All four project kinds, so every default wheel gets checked.
constexpr ProjectKind kKinds[] = {ProjectKind::Apple, ProjectKind::Node, ProjectKind::Python, ProjectKind::Generic};

// Returns the slice names in wheel order.
std::vector<std::string> names(const std::vector<Recipe>& wheel) {
  std::vector<std::string> out;
  for (const Recipe& r : wheel) out.push_back(r.name);
  return out;
}

// The slice names per kind are fixed in order, so inserting, removing or reordering a default
// slice must also change these lists.
TEST(ConfigDefaultWheels, SlicesInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names(default_wheel(ProjectKind::Apple)),
            (V{"Launch vid", "Store copy", "Vibe check", "Explain it", "Commit", "Ask"}));
  EXPECT_EQ(names(default_wheel(ProjectKind::Node)),
            (V{"Dev server", "Tests", "Fix", "Vibe check", "Ship it", "Launch vid", "Speed check", "Ask"}));
  EXPECT_EQ(names(default_wheel(ProjectKind::Python)),
            (V{"Tests", "Fix", "Vibe check", "Lint", "Docs", "Launch vid", "Shell", "Ask"}));
  EXPECT_EQ(names(default_wheel(ProjectKind::Generic)),
            (V{"Vibe check", "Explain it", "Commit", "README", "Fix", "Launch vid", "Shell", "Ask"}));

  // Default slices set only name, icon, agent, run and confirm. Every slice but Ask has a run, and
  // Ship it alone has a confirm.
  for (ProjectKind kind : kKinds) {
    for (const Recipe& r : default_wheel(kind)) {
      SCOPED_TRACE(r.name);
      EXPECT_FALSE(r.children || r.ask || r.worktree || r.then);
      EXPECT_EQ(r.run.has_value(), r.name != "Ask");
      EXPECT_EQ(r.confirm.has_value(), r.name == "Ship it");
    }
  }
  // Index 4 of the Node wheel is Ship it, whose confirm carries a question rather than true.
  Recipe ship = default_wheel(ProjectKind::Node)[4];
  EXPECT_EQ(ship.confirm, Confirm{std::string("ship it live?")});
  // Index 6 of the Python wheel is Shell, whose run is present but empty.
  EXPECT_EQ(default_wheel(ProjectKind::Python)[6].run, std::optional<std::string>(""));
}

// make_recipe stores each empty text as present, not absent, which is what lets "run":"" and run:
// '' be written.
TEST(ConfigDefaultWheels, ConstructorsKeepEmptyTextsPresent) {
  Recipe r = make_recipe("x", "", "", "");
  EXPECT_EQ(r.icon, std::optional<std::string>(""));
  EXPECT_EQ(r.agent, std::optional<std::string>(""));
  EXPECT_EQ(r.run, std::optional<std::string>(""));
  EXPECT_FALSE(r.children || r.ask || r.worktree || r.then || r.confirm);

  Recipe ask = ask_recipe();
  EXPECT_EQ(ask.name, "Ask");
  EXPECT_EQ(ask.icon, std::optional<std::string>("text.bubble"));
  EXPECT_EQ(ask.agent, std::optional<std::string>("ask"));
  EXPECT_FALSE(ask.run);

  // Every call builds its own list.
  auto a = default_wheel(ProjectKind::Node);
  a[0].name = "changed";
  EXPECT_EQ(default_wheel(ProjectKind::Node)[0].name, "Dev server");
}

// A new file starts with eight comment lines, the first naming the project. A blank line follows,
// then the wheel as a block list with fields indented two spaces.
TEST(ConfigWheelFile, HeaderAndLayout) {
  auto text = wheel_file_text(Project{"/home/me/shop", ProjectKind::Python, "shop"});
  ASSERT_TRUE(text.ok()) << text.error();
  const std::string want_start =
      "# Pelk wheel for shop. Up to 8 slices; `children` opens a second ring.\n"
      "# agent: claude | codex | gemini | ghostty | plan | terminal | local | ask  (add your own under `agents:`)\n"
      "# In `run`: {project} {name} {branch} {selection} {clipboard} {finder_selection} {screenshot} {ask}\n"
      "# Commands run in Git Bash on Windows and zsh on the Mac, so this file works on both.\n"
      "# ask: \"label\"     asks for a line of input first, which fills {ask}\n"
      "# worktree: true   runs in its own git worktree + branch (merge it or yeet it after)\n"
      "# then: [a, b]     runs other slices one after another once this one succeeds\n"
      "# confirm: true    asks \"you sure?\" in the hub first; or confirm: \"push it?\"\n"
      "\n"
      "wheel:\n"
      "- name: Tests\n"
      "  icon: checkmark.seal\n"
      "  agent: local\n"
      "  run: python -m pytest -q 2>&1 | tail -60\n";
  // Only the start and the end of the text are pinned here; the full slice contents are covered by
  // the read-back test below.
  EXPECT_EQ(text->substr(0, want_start.size()), want_start);
  const std::string want_end =
      "- name: Shell\n"
      "  icon: terminal\n"
      "  agent: terminal\n"
      "  run: ''\n"
      "- name: Ask\n"
      "  icon: text.bubble\n"
      "  agent: ask\n";
  // Without this guard, a text shorter than want_end would make substr throw out_of_range instead
  // of failing the test.
  ASSERT_GE(text->size(), want_end.size());
  EXPECT_EQ(text->substr(text->size() - want_end.size()), want_end);

  auto apple = wheel_file_text(Project{"/a", ProjectKind::Apple, "a"});
  ASSERT_TRUE(apple.ok());
  // This Apple run text contains ": " and is written single-quoted. The Node text below has none
  // and is written plain, and so is its confirm.
  EXPECT_NE(apple->find("\n  run: 'Draft App Store metadata for {name}: subtitle, 100-character keyword field, "
                        "promotional text, and description. Base it on the actual features in the code. "
                        "Save to .pelk/out/store-copy.md.'\n"),
            std::string::npos);
  auto node = wheel_file_text(Project{"/n", ProjectKind::Node, "n"});
  ASSERT_TRUE(node.ok());
  EXPECT_NE(node->find("  run: Deploy this project the way it is already set up to deploy. Ask me before anything "
                       "goes live.\n  confirm: ship it live?\n"),
            std::string::npos);
}

// Line feed, carriage return, \x01, DEL, U+0085, U+2028 and the invalid \xff each become U+FFFD in
// the header, seven in all here, while the tab stays. So no name can end the comment line early.
TEST(ConfigWheelFile, NameCannotBreakTheHeaderLine) {
  std::string header = wheel_file_header("a\nb\r\x01\x7f\xc2\x85\xe2\x80\xa8\xff\tc");
  // The part before the first newline is the first header line.
  EXPECT_EQ(header.substr(0, header.find('\n')),
            "# Pelk wheel for a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "\xEF\xBF\xBD\tc. Up to 8 slices; `children` opens a second ring.");
  // Whatever the name, the written file reads back as the default wheel.
  auto text = wheel_file_text(Project{"/x", ProjectKind::Generic, "we\nird: [\x85"});
  // The name enters only the header comment, so whatever it holds, the body reads back as the
  // Generic default.
  ASSERT_TRUE(text.ok());
  auto back = yaml_read_pelk_file(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->wheel, default_wheel(ProjectKind::Generic));
}

// For each kind, the whole new file reads back as a configuration with exactly the default wheel
// and nothing else.
TEST(ConfigWheelFile, EveryDefaultWheelReadsBack) {
  for (ProjectKind kind : kKinds) {
    auto text = wheel_file_text(Project{"/p", kind, "p"});
    ASSERT_TRUE(text.ok()) << text.error();
    auto back = yaml_read_pelk_file(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, wheel_only(default_wheel(kind))) << project_kind_word(kind);
  }
}

// Texts that a careless writer would let read back as another type, another
// text, or not at all.
const char* const kAwkwardTexts[] = {
    "",
    "true",
    "True",
    "FALSE",
    "~",
    "null",
    "NULL",
    "42",
    "-7",
    "+7",
    "007",
    "0x1F",
    "-0x1F",
    "0o17",
    "+0o17",
    "0b101",
    "1.5",
    "1e3",
    "-2.5E-3",
    ".5",
    "5.",
    ".inf",
    "-.Inf",
    ".NaN",
    "yes",
    "no",
    "on",
    "off",
    "a: b",
    "a:",
    "a #b",
    "a# b",
    "#x",
    "- x",
    "-",
    "-x",
    "? x",
    "?",
    ":",
    ":x",
    "x:y",
    " lead",
    "trail ",
    "---x",
    "...x",
    "[a]",
    "{a}",
    "*a",
    "&a",
    "!tag",
    "%x",
    "@x",
    "`x",
    "|x",
    ">x",
    "'q'",
    "\"dq\"",
    "it's",
    ",x",
    "<<",
    "é ü ✦",
    "two\nlines",
    "two\nlines\n",
    "\nlead break",
    "keep\n\n",
    "space \nbreak",
    "tab\there",
    "ctl\x01",
    "\x7f",
    "multi\n\n\nbreaks",
    "a\r\nb",
    "\xEF\xBB\xBF"
    "bom",
    "nel\xC2\x85x",
    "ls\xE2\x80\xA8x",
    "ends ls\xE2\x80\xA8",
    "\xE2\x80\xA8",
    "ps\xE2\x80\xA9",
    "two\nls\xE2\x80\xA8",
    "two\nnel\xC2\x85",
    "cr\r",
    "cr\rx\n",
    "long long long long long long long long long long long long long long long long long long long long long long "
    "long long long long long long long long long long long long long long long long: text",
};

// Each awkward text fills every string place in one file: the recipe's fields, a child, a text
// step, a recipe step, an agent's key and command, the race list and test. The file written from
// it must read back equal, so each text keeps both its type and its bytes.
TEST(ConfigWheelFile, EveryTextReadsBackAsItself) {
  for (const char* t : kAwkwardTexts) {
    SCOPED_TRACE(::testing::PrintToString(std::string(t)));
    // make_recipe takes name, icon, agent and run in that order.
    Recipe inline_step = make_recipe(t, t, t, t);
    inline_step.ask = t;
    inline_step.confirm = Confirm{std::string(t)};
    inline_step.then = std::vector<ChainStep>{ChainStep{std::string(t)}};
    Recipe r = inline_step;
    r.children = std::vector<Recipe>{inline_step};
    r.then = std::vector<ChainStep>{ChainStep{std::string(t)}, ChainStep{Box<Recipe>(inline_step)}};
    PelkFile file;
    file.wheel = {r};
    file.agents = AgentTable{{t, AgentSpec{t, AgentMode::Terminal}}};
    file.race = std::vector<std::string>{t};
    file.test = t;

    auto text = write_pelk_file_yaml(file);
    ASSERT_TRUE(text.ok()) << text.error();
    // The text must not begin with "---" or hold a line starting "...", even when given texts such
    // as "---x" and "...x".
    EXPECT_TRUE(text->ends_with("\n")) << *text;
    EXPECT_FALSE(text->starts_with("---") || text->find("\n...") != std::string::npos) << *text;
    auto back = yaml_read_pelk_file(*text);
    ASSERT_TRUE(back.ok()) << *text << "\n" << back.error();
    EXPECT_EQ(*back, file) << *text;
  }
}

// False flags, a true confirm and empty lists are written out, not left off, so they read back
// present; empty texts are written as ''.
TEST(ConfigWheelFile, FlagsAndEmptyListsKeepTheirForm) {
  Recipe r = make_recipe("x", "i", "a", "r");
  r.worktree = false;
  r.children = std::vector<Recipe>{};
  r.then = std::vector<ChainStep>{};
  r.confirm = Confirm{true};
  auto text = write_pelk_file_yaml(wheel_only({r}));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "wheel:\n"
            "- name: x\n"
            "  icon: i\n"
            "  agent: a\n"
            "  run: r\n"
            "  children: []\n"
            "  worktree: false\n"
            "  then: []\n"
            "  confirm: true\n");

  Recipe step = make_recipe("s", "", "", "");
  // A text step is written as a plain list item, and a recipe step as a nested mapping indented
  // under its dash.
  step.then = std::vector<ChainStep>{ChainStep{std::string("a")}, ChainStep{Box<Recipe>(make_recipe("b", "", "", ""))}};
  auto nested = write_pelk_file_yaml(wheel_only({step}));
  ASSERT_TRUE(nested.ok());
  EXPECT_EQ(*nested,
            "wheel:\n"
            "- name: s\n"
            "  icon: ''\n"
            "  agent: ''\n"
            "  run: ''\n"
            "  then:\n"
            "  - a\n"
            "  - name: b\n"
            "    icon: ''\n"
            "    agent: ''\n"
            "    run: ''\n");

  // A name that is not valid UTF-8 makes the write fail instead of producing a file.
  EXPECT_FALSE(write_pelk_file_yaml(wheel_only({make_recipe("bad \xff", "", "", "")})).ok());
}

}  // namespace
}  // namespace pelk
