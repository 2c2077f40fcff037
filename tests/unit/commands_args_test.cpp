// The command handler's dispatch and argument reading: every name matched
// exactly, every argument read in order with its exact rejection text, and a
// rejected call changing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_test_support.hpp"
#include "shell/headless/headless.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;

// Fixture for argument-reading tests; every call goes through `hl::invoke` on the `app_` the
// `CommandsApp` base provides.
class CommandsArgs : public testing_support::CommandsApp {
 protected:
  // Builds a `CommandCall` from the name, the fixed string "wheel", the `bytes` flag and the
  // payload. With `bytes` true the payload counts as a bytes payload rather than JSON, so any
  // command that reads a key must reject it with `bytes_reason`.
  Result<std::string> call(const std::string& name, const std::string& args, bool bytes = false) {
    return hl::invoke(*app_, shell::CommandCall{name, "wheel", bytes, args});
  }
};

// The tail of every unknown-variant rejection for a ring, after "unknown variant `X`, ". The
// accepted names are lowercase, so "Jobs" and "Git" are rejected: ring names match case for case.
constexpr const char* kRings = "expected one of `project`, `agents`, `git`, `utils`, `jobs`";

// The outer text every argument rejection shares, key before command. For example, invalid("ring",
// "wheel_state", "r") gives "invalid args `ring` for command `wheel_state`: r".
std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// The inner reason for a bytes payload names the first key the command tries to read. The bytes
// rows therefore pin down read order, for instance `viewer_text` reading `kind` before `arg`.
std::string bytes_reason(const std::string& command, const std::string& key) {
  return "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload";
}

// Takes command then key, the reverse of `invalid`'s order. So missing("ring", "kind") gives
// "invalid args `kind` for command `ring`: command ring missing required key kind".
std::string missing(const std::string& command, const std::string& key) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// A name that differs from a real command only by case, plural, trailing space or newline,
// emptiness, or a shared prefix is not matched. Each falls through to the shell's "Command X not
// found" text, and the empty log shows nothing ran.
TEST_F(CommandsArgs, UnknownNamesAreLeftToTheShell) {
  hl::clear_log(*app_);
  for (const char* name : {"Ring", "RING", "rings", "", "wheel_state ", "quit\n", "Quit", "hid", "pelk_actions"}) {
    auto r = call(name, "{}");
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
  }
  EXPECT_TRUE(hl::log(*app_).empty());
}

// Each row pairs a payload with the full expected text, so a change to any rejection's wording or
// key order fails here. After every row the test checks that the log stayed empty.
TEST_F(CommandsArgs, EveryUnreadableArgumentHasItsExactRejection) {
  struct Row {
    const char* name;
    std::string args;
    std::string error;
    bool bytes = false;
  };
  // 1 << 20 is 1048576 bytes, the count the UUID length error reports for this id.
  const std::string huge(1 << 20, 'x');
  // 100000 opening then 100000 closing brackets. The row expects only the outer type, "sequence",
  // to be reported for this deeply nested value.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += '[';
  for (int i = 0; i < 100000; ++i) deep += ']';
  // The rejection must echo these bytes unchanged inside the backticks.
  const std::string unicode_ring = "\xc3\xa9";  // é
  // For the required `kind`, a payload that is null, an array or broken JSON reads as having no
  // keys, giving "missing required key". The `ask` rows show keys checked in order: a bad `agent`
  // is reported before anything later, and a missing `screen` is reported even though `sandbox` is
  // present.
  const std::vector<Row> rows = {
      // wheel_state / open_wheel: an optional ring
      {"wheel_state", R"({"ring":"Jobs"})",
       invalid("ring", "wheel_state", std::string("unknown variant `Jobs`, ") + kRings)},
      {"wheel_state", R"({"ring":5})",
       invalid("ring", "wheel_state", "invalid type: integer `5`, expected string or map")},
      {"wheel_state", R"({"ring":{"jobs":null,"git":null}})",
       invalid("ring", "wheel_state", "invalid value: map, expected map with a single key")},
      {"wheel_state", R"({"ring":{"jobs":1}})",
       invalid("ring", "wheel_state", "invalid type: integer `1`, expected unit variant")},
      {"wheel_state", R"({"ring":{"Jobs":null}})",
       invalid("ring", "wheel_state", std::string("unknown variant `Jobs`, ") + kRings)},
      {"wheel_state", "", invalid("ring", "wheel_state", bytes_reason("wheel_state", "ring")), true},
      {"open_wheel", R"({"ring":"Git"})",
       invalid("ring", "open_wheel", std::string("unknown variant `Git`, ") + kRings)},
      {"open_wheel", "{\"ring\":\"" + unicode_ring + "\"}",
       invalid("ring", "open_wheel", "unknown variant `" + unicode_ring + "`, " + kRings)},
      {"open_wheel", "\xff\xfe", invalid("ring", "open_wheel", bytes_reason("open_wheel", "ring")), true},
      // ring: a required ring
      {"ring", "{}", missing("ring", "kind")},
      {"ring", "null", missing("ring", "kind")},
      {"ring", "[\"jobs\"]", missing("ring", "kind")},
      {"ring", "{not json", missing("ring", "kind")},
      {"ring", R"({"kind":null})", invalid("kind", "ring", "invalid type: null, expected string or map")},
      {"ring", R"({"kind":{}})", invalid("kind", "ring", "invalid value: map, expected map with a single key")},
      {"ring", R"({"kind":[]})", invalid("kind", "ring", "invalid type: sequence, expected string or map")},
      {"ring", R"({"kind":true})", invalid("kind", "ring", "invalid type: boolean `true`, expected string or map")},
      {"ring", R"({"kind":-2.5})",
       invalid("kind", "ring", "invalid type: floating point `-2.5`, expected string or map")},
      {"ring", "{\"kind\":" + deep + "}", invalid("kind", "ring", "invalid type: sequence, expected string or map")},
      {"ring", R"({"kind":"jobs"})", invalid("kind", "ring", bytes_reason("ring", "kind")), true},
      // served_ring: a job id
      {"served_ring", "{}", missing("served_ring", "id")},
      {"served_ring", R"({"id":5})", invalid("id", "served_ring", "invalid type: integer `5`, expected a string")},
      {"served_ring", R"({"id":"nope"})",
       invalid("id", "served_ring",
               "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 4")},
      {"served_ring", "{\"id\":\"" + huge + "\"}",
       invalid("id", "served_ring",
               "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 1048576")},
      {"served_ring", R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950x"})",
       invalid("id", "served_ring", "UUID parsing failed: invalid character `x` at 36")},
      {"served_ring", "\x01\x02", invalid("id", "served_ring", bytes_reason("served_ring", "id")), true},
      // run_recipe: a recipe, then an optional text
      {"run_recipe", "{}", missing("run_recipe", "recipe")},
      {"run_recipe", R"({"recipe":null})",
       invalid("recipe", "run_recipe", "invalid type: null, expected struct Recipe")},
      {"run_recipe", R"({"recipe":{}})", invalid("recipe", "run_recipe", "missing field `name`")},
      {"run_recipe", R"({"recipe":[]})",
       invalid("recipe", "run_recipe", "invalid length 0, expected struct Recipe with 9 elements")},
      {"run_recipe", R"({"recipe":["a",null,null,null,null,null,null,null,null,null]})",
       invalid("recipe", "run_recipe", "invalid length 10, expected fewer elements in array")},
      {"run_recipe", R"({"recipe":{"name":"x","confirm":5}})",
       invalid("recipe", "run_recipe", "data did not match any variant of untagged enum Confirm")},
      {"run_recipe", R"({"recipe":{"name":5,"ask":3}})",
       invalid("recipe", "run_recipe", "invalid type: integer `3`, expected a string")},
      {"run_recipe", R"({"recipe":{"name":"x"},"ask":5})",
       invalid("ask", "run_recipe", "invalid type: integer `5`, expected a string")},
      {"run_recipe", R"({"recipe":{"name":"x"}})",
       invalid("recipe", "run_recipe", bytes_reason("run_recipe", "recipe")), true},
      // ask: text, text, boolean, boolean, read in that order
      {"ask", R"({"text":5})", invalid("text", "ask", "invalid type: integer `5`, expected a string")},
      {"ask", R"({"text":"a","agent":null,"screen":true,"sandbox":true})",
       invalid("agent", "ask", "invalid type: null, expected a string")},
      {"ask", R"({"text":"a","agent":"b","sandbox":true})", missing("ask", "screen")},
      {"ask", R"({"text":"a","agent":"b","screen":"yes","sandbox":true})",
       invalid("screen", "ask", "invalid type: string \"yes\", expected a boolean")},
      {"ask", R"({"text":"a","agent":"b","screen":false,"sandbox":0})",
       invalid("sandbox", "ask", "invalid type: integer `0`, expected a boolean")},
      {"ask", "", invalid("text", "ask", bytes_reason("ask", "text")), true},
      // the one-text commands
      {"race", R"({"text":null})", invalid("text", "race", "invalid type: null, expected a string")},
      {"race", "", invalid("text", "race", bytes_reason("race", "text")), true},
      {"pelk_action", R"({"run":1.5})",
       invalid("run", "pelk_action", "invalid type: floating point `1.5`, expected a string")},
      {"pelk_action", R"({"run":{"verb":"job"}})",
       invalid("run", "pelk_action", "invalid type: map, expected a string")},
      {"pelk_action", "", invalid("run", "pelk_action", bytes_reason("pelk_action", "run")), true},
      {"viewer_text", R"({"kind":"log"})", missing("viewer_text", "arg")},
      {"viewer_text", R"({"arg":"x"})", missing("viewer_text", "kind")},
      {"viewer_text", "", invalid("kind", "viewer_text", bytes_reason("viewer_text", "kind")), true},
      {"use_project", R"({"path":["/a"]})",
       invalid("path", "use_project", "invalid type: sequence, expected a string")},
      {"use_project", R"({"path":18446744073709551615})",
       invalid("path", "use_project", "invalid type: integer `18446744073709551615`, expected a string")},
      {"use_project", "/home", invalid("path", "use_project", bytes_reason("use_project", "path")), true},
      {"set_hotkey", R"({"hotkey":true})",
       invalid("hotkey", "set_hotkey", "invalid type: boolean `true`, expected a string")},
      {"set_hotkey", "", invalid("hotkey", "set_hotkey", bytes_reason("set_hotkey", "hotkey")), true},
      // set_autostart: a boolean
      {"set_autostart", "{}", missing("set_autostart", "on")},
      {"set_autostart", R"({"on":"true"})",
       invalid("on", "set_autostart", "invalid type: string \"true\", expected a boolean")},
      {"set_autostart", R"({"on":1})", invalid("on", "set_autostart", "invalid type: integer `1`, expected a boolean")},
      {"set_autostart", R"({"on":null})", invalid("on", "set_autostart", "invalid type: null, expected a boolean")},
      {"set_autostart", "", invalid("on", "set_autostart", bytes_reason("set_autostart", "on")), true},
  };
  // The log is cleared before each row so the emptiness check covers that row alone.
  for (const Row& row : rows) {
    hl::clear_log(*app_);
    auto r = call(row.name, row.args, row.bytes);
    // Only the first 80 characters of the payload go into failure messages, keeping the 1 MiB and
    // 200000-byte payloads out of the output.
    ASSERT_FALSE(r.ok()) << row.name << " " << row.args.substr(0, 80);
    EXPECT_EQ(r.error(), row.error) << row.name << " " << row.args.substr(0, 80);
    // Nothing was dismissed, emitted, started or asked to exit.
    EXPECT_TRUE(hl::log(*app_).empty()) << row.name;
  }
  // After every rejected call, no exit code was ever set.
  EXPECT_FALSE(hl::exit_code(*app_));
}

// An optional ring falls back to "project" when the payload has no ring, a null ring, is not an
// object, or is not JSON. The same payloads given to the required `kind` of `ring` are rejected
// instead.
TEST_F(CommandsArgs, OptionalRingIsNoneWhenAbsentNullOrNotAnObject) {
  for (const char* args : {"{}", R"({"ring":null})", "null", "[1,2]", "5", "{broken"}) {
    auto r = call("wheel_state", args);
    ASSERT_TRUE(r.ok()) << args << ": " << r.error();
    EXPECT_NE(r->find(R"("ring":"project")"), std::string::npos) << args;
  }
  // Accepted forms are a lowercase string, a single-key map whose value is null, and an object
  // with extra keys, which are ignored.
  for (auto [args, ring] : std::vector<std::pair<const char*, const char*>>{{R"({"ring":"utils"})", "utils"},
                                                                            {R"({"ring":{"jobs":null}})", "jobs"},
                                                                            {R"({"ring":"git","x":1})", "git"}}) {
    auto r = call("wheel_state", args);
    ASSERT_TRUE(r.ok()) << args;
    EXPECT_NE(r->find(std::string(R"("ring":")") + ring + '"'), std::string::npos) << args;
  }
}

// These commands read no key, so neither a raw bytes payload (including a zero byte) nor a
// non-object JSON payload can trigger a rejection.
TEST_F(CommandsArgs, CommandsWithoutArgumentsTakeAnyPayload) {
  for (const char* name : {"menu_state", "hide", "show_menu", "clear_finished"}) {
    EXPECT_TRUE(call(name, "\xff\x00", true).ok()) << name;
    EXPECT_TRUE(call(name, "[\"junk\"]").ok()) << name;
  }
}

}  // namespace
}  // namespace pelk
