// Recipes as JSON: the pages' form read with its exact refusals, and every
// written recipe read back unchanged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "config/default_wheels.hpp"
#include "config/recipe_json.hpp"

namespace pelk {
namespace {

using nlohmann::json;

// Writes into an empty buffer. A failed write marks the test failed but still returns whatever
// text came out, so the caller's comparison reports as well.
std::string written(const Recipe& r) {
  std::string out;
  EXPECT_TRUE(write_recipe_json(r, out).ok());
  return out;
}

// The recipe read from the JSON text, written back, or the refusal.
std::string read_text(const std::string& text) {
  // Every input here is well-formed JSON. On success the recipe is written back, so a read and a
  // refusal both become one string that each case compares with its want.
  auto r = read_recipe(json::parse(text));
  return r ? written(*r) : r.error();
}

// json is the input text; want is either the written form of what it reads as, or the refusal
// message word for word.
struct Case {
  const char* json;
  const char* want;
};

// The array form is positional in nine slots: name, icon, agent, run, children, ask, worktree,
// then, confirm. Unknown keys are dropped, even "Name" in another case. The written form keeps
// that slot order whatever order the input used: children, then, worktree comes out as children,
// worktree, then.
TEST(ConfigRecipeJson, ReadsObjectAndArrayForms) {
  const Case cases[] = {
      {R"({"name":"a"})", R"({"name":"a"})"},
      {R"(["a"])", R"({"name":"a"})"},
      {R"({"name":"a","extra":{"x":[1]},"Name":5})", R"({"name":"a"})"},
      // Null is absent; "", "~" and "null" are ordinary strings.
      {R"({"name":"a","icon":null,"agent":"~","run":"","ask":"null","worktree":null,"then":null,"children":null,"confirm":null})",
       R"({"name":"a","agent":"~","run":"","ask":"null"})"},
      {R"({"name":"a","children":[],"then":[],"worktree":false,"confirm":false})",
       R"({"name":"a","children":[],"worktree":false,"then":[],"confirm":false})"},
      {R"({"name":"a","confirm":"ship?"})", R"({"name":"a","confirm":"ship?"})"},
      {R"({"name":"s","then":["a",{"name":"b"},["c",null,"local","ls"]]})",
       R"({"name":"s","then":["a",{"name":"b"},{"name":"c","agent":"local","run":"ls"}]})"},
      {R"(["a","i","g","r",[["c"]],"k",true,["x"],true])",
       R"({"name":"a","icon":"i","agent":"g","run":"r","children":[{"name":"c"}],"ask":"k","worktree":true,"then":["x"],"confirm":true})"},
      {R"(["a",null,null,null,null,null,null,null,null])", R"({"name":"a"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.json), c.want) << c.json;
}

// Each message is compared whole, so any change of wording shows here. Keys are checked in byte
// order, not text order. In {"run":5,"agent":7,"name":"a"}, "agent" is reached first and its 7 is
// the error. In the last case "then" sorts before "worktree", so the sequence error wins and the
// missing name is never reported.
TEST(ConfigRecipeJson, Refusals) {
  const Case cases[] = {
      {R"({})", "missing field `name`"},
      {R"({"run":"x"})", "missing field `name`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","run":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"name":"a","icon":["x"]})", "invalid type: sequence, expected a string"},
      {R"({"name":"a","worktree":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"name":"a","worktree":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"name":"a","children":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"a","then":"b"})", "invalid type: string \"b\", expected a sequence"},
      {R"({"name":"a","children":[{"name":"b"},7,{}]})", "invalid type: integer `7`, expected struct Recipe"},
      {R"({"name":"a","children":[{"name":"b"},{}]})", "missing field `name`"},
      {R"({"name":"a","confirm":3})", "data did not match any variant of untagged enum Confirm"},
      {R"({"name":"a","confirm":{}})", "data did not match any variant of untagged enum Confirm"},
      {R"({"name":"a","then":[5]})", "data did not match any variant of untagged enum ChainStep"},
      {R"({"name":"a","then":[{"name":1}]})", "data did not match any variant of untagged enum ChainStep"},
      {R"({"name":"a","then":[["a","b","c","d",null,null,null,null,null,"x"]]})",
       "data did not match any variant of untagged enum ChainStep"},
      {R"([])", "invalid length 0, expected struct Recipe with 9 elements"},
      {R"(["a",null,null,null,null,null,null,null,null,"x"])", "invalid length 10, expected fewer elements in array"},
      // The first nine are read before the length counts.
      {R"(["a",5,null,null,null,null,null,null,null,"x"])", "invalid type: integer `5`, expected a string"},
      {R"([null])", "invalid type: null, expected a string"},
      {R"("a")", "invalid type: string \"a\", expected struct Recipe"},
      {R"(null)", "invalid type: null, expected struct Recipe"},
      {R"(true)", "invalid type: boolean `true`, expected struct Recipe"},
      // Keys are read in byte order: "Z" < "agent" < "name" < "run".
      {R"({"run":5,"agent":7,"name":"a"})", "invalid type: integer `7`, expected a string"},
      {R"({"worktree":"x","then":"y"})", "invalid type: string \"y\", expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.json), c.want) << c.json;
}

// Gives n copies of s back to back; n of zero or less gives an empty string.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Nests 5000 levels deep, first through children and then through then steps. The reader must stop
// with its own error instead of recursing that deep, while 100 levels must still read.
TEST(ConfigRecipeJson, DeepNestingIsRefusedNotOverflowed) {
  // Each repeat opens an array-form recipe named "r" whose fifth slot, children, opens a list;
  // each "]]" closes one list and then one recipe.
  auto deep_children = json::parse(repeated(R"(["r",null,null,null,[)", 5000) + R"(["leaf"])" + repeated("]]", 5000));
  auto r = read_recipe(deep_children);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "recursion limit exceeded");

  // Inside a step the limit stays the error, not a mismatch.
  auto deep_steps = json::parse(repeated(R"({"name":"s","then":[)", 5000) + R"({"name":"leaf"})" +
                                repeated("]}", 5000));
  // A step is an untagged choice, so a failure inside it could surface as a ChainStep mismatch;
  // this case requires the depth error to come through unchanged.
  auto s = read_recipe(deep_steps);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "recursion limit exceeded");

  auto fine = json::parse(repeated(R"({"name":"s","children":[)", 100) + R"({"name":"leaf"})" + repeated("]}", 100));
  EXPECT_TRUE(read_recipe(fine).ok());
}

// Present but empty values are written, such as "run":"", while absent ones leave out their key,
// as ask_recipe's missing run does.
TEST(ConfigRecipeJson, WrittenFormIsExact) {
  Recipe r = make_recipe("Shell", "terminal", "terminal", "");
  EXPECT_EQ(written(r), R"({"name":"Shell","icon":"terminal","agent":"terminal","run":""})");
  EXPECT_EQ(written(ask_recipe()), R"({"name":"Ask","icon":"text.bubble","agent":"ask"})");
  Recipe only;
  // Quote, backslash and newline must come out escaped, while é stays as its raw UTF-8 bytes.
  only.name = "a \"quoted\" \\ é\n";
  EXPECT_EQ(written(only), R"({"name":"a \"quoted\" \\ é\n"})");

  // Appends to what the buffer holds.
  std::string out = "[";
  // The writer appends, so the "[" already in the buffer stays at the front.
  ASSERT_TRUE(write_recipe_json(only, out).ok());
  EXPECT_EQ(out.substr(0, 2), "[{");
}

// Fills every field with the values easiest to confuse with absence: empty strings, false, an
// empty text step, a default Recipe as a child, and a recipe nested both as a child and inside a
// step.
Recipe everything() {
  Recipe inner = make_recipe("inner", "", "", "");
  inner.then = std::vector<ChainStep>{ChainStep{std::string("x")}};
  Recipe r;
  r.name = "all";
  r.icon = "i";
  r.agent = "a";
  r.run = "";
  r.children = std::vector<Recipe>{inner, Recipe{}};
  r.ask = "";
  r.worktree = false;
  r.then = std::vector<ChainStep>{ChainStep{std::string("")}, ChainStep{Box<Recipe>(inner)}};
  // Confirm is given as text here; flag below uses the boolean form.
  r.confirm = Confirm{std::string("")};
  return r;
}

// Each written recipe must read back equal, so present-but-empty values and empty lists have to
// survive the trip as distinct from absent ones.
TEST(ConfigRecipeJson, EveryWrittenRecipeReadsBackEqual) {
  std::vector<Recipe> recipes;
  for (auto kind : {ProjectKind::Apple, ProjectKind::Node, ProjectKind::Python, ProjectKind::Generic})
    for (Recipe& r : default_wheel(kind)) recipes.push_back(r);
  recipes.push_back(Recipe{});
  recipes.push_back(everything());
  // run holds the text "true", which must come back as a string and not as a boolean.
  Recipe flag = make_recipe("f", "", "", "true");
  flag.confirm = Confirm{false};
  flag.worktree = true;
  flag.children = std::vector<Recipe>{};
  flag.then = std::vector<ChainStep>{};
  recipes.push_back(flag);

  for (const Recipe& r : recipes) {
    std::string text = written(r);
    auto back = read_recipe(json::parse(text));
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    EXPECT_EQ(*back, r) << text;
    // The ordered value embedded in records carries the same text.
    EXPECT_EQ(recipe_json(r).dump(), text);
  }
}

}  // namespace
}  // namespace pelk
