// The contract between the core and the pages: every command a page may send,
// its arguments in the order they are read, with their types, the pages that
// send it, what it answers and whether its answer comes from the worker; and
// the window shell's own commands that the pages use.
//
// This is the one place these are declared. commands/invoke.cpp binds a body
// to each entry (its dispatch and argument reading follow this table, checked
// when it compiles); the capability table is checked against the shell
// commands listed here; tools/command_contract.cpp writes the table as the
// pages' module web/src/bridge/commands.js, and a test fails when that file no
// longer matches. Every command stays open to every page of the program:
// `pages` says which pages send it, so the page tests can refuse any other.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace pelk::pages {

// How an argument is read (commands/command_call.hpp has the readers).
enum class ArgType {
  Text,          // a string; absent or null refused
  OptionalText,  // a string, or null or absent for none
  Bool,          // true or false
  Ring,          // a ring's wire name, or {name: null}
  OptionalRing,  // the same, or null or absent for none
  Recipe,        // a recipe object (or its nine-element array form)
  JobId,         // a UUID text
};

struct CommandArg {
  std::string_view name;
  ArgType type;
};

// When the answer comes: before the handler returns, or from the worker after
// the work queued before it (a rejection of its arguments still comes at
// once); ByVerb: `pelk_action`, whose verbs that run git, start processes or
// touch files answer from the worker, the others at once; AfterProject: once
// every change of the current project asked before it (and its own) has been
// applied, so it never shows the project a press is leaving; at once when
// none is pending.
enum class Answers { Now, Worker, ByVerb, AfterProject };

// The pages, as a set of bits.
inline constexpr unsigned kWheelPage = 1, kMenuPage = 2, kViewerPage = 4;

struct PageCommand {
  std::string_view name;
  std::span<const CommandArg> args;
  std::string_view answer;  // the record or value it answers with
  unsigned pages;           // the pages that send it; 0: none today
  Answers answers;
};

namespace command_args {
inline constexpr CommandArg kOptionalRing[] = {{"ring", ArgType::OptionalRing}};
inline constexpr CommandArg kKind[] = {{"kind", ArgType::Ring}};
inline constexpr CommandArg kId[] = {{"id", ArgType::JobId}};
inline constexpr CommandArg kRunRecipe[] = {{"recipe", ArgType::Recipe}, {"ask", ArgType::OptionalText}};
inline constexpr CommandArg kAsk[] = {
    {"text", ArgType::Text}, {"agent", ArgType::Text}, {"screen", ArgType::Bool}, {"sandbox", ArgType::Bool}};
inline constexpr CommandArg kText[] = {{"text", ArgType::Text}};
inline constexpr CommandArg kRun[] = {{"run", ArgType::Text}};
inline constexpr CommandArg kViewerText[] = {{"kind", ArgType::Text}, {"arg", ArgType::Text}};
inline constexpr CommandArg kPath[] = {{"path", ArgType::Text}};
inline constexpr CommandArg kHotkey[] = {{"hotkey", ArgType::Text}};
inline constexpr CommandArg kOn[] = {{"on", ArgType::Bool}};
inline constexpr std::span<const CommandArg> none{};
}  // namespace command_args

// The program's own commands, in the order of the command handler's table.
inline constexpr std::array<PageCommand, 18> kPageCommands = {{
    {"wheel_state", command_args::kOptionalRing, "WheelState", kWheelPage, Answers::AfterProject},
    {"menu_state", command_args::none, "MenuState", kMenuPage, Answers::Now},
    {"ring", command_args::kKind, "SliceView list", kWheelPage, Answers::AfterProject},
    {"served_ring", command_args::kId, "SliceView list", kWheelPage, Answers::Now},
    {"run_recipe", command_args::kRunRecipe, "ActionResult", kWheelPage, Answers::Worker},
    {"ask", command_args::kAsk, "ActionResult", kWheelPage, Answers::Worker},
    {"race", command_args::kText, "ActionResult", kWheelPage, Answers::Worker},
    {"pelk_action", command_args::kRun, "ActionResult", kWheelPage, Answers::ByVerb},
    {"viewer_text", command_args::kViewerText, "text", kViewerPage, Answers::Worker},
    {"use_project", command_args::kPath, "null", kMenuPage, Answers::AfterProject},
    {"open_wheel", command_args::kOptionalRing, "null", kMenuPage, Answers::Now},
    {"edit_wheel", command_args::none, "null", kMenuPage, Answers::Worker},
    {"set_hotkey", command_args::kHotkey, "null", kMenuPage, Answers::Now},
    {"hide", command_args::none, "null", kWheelPage, Answers::Now},
    {"show_menu", command_args::none, "null", 0, Answers::Now},
    {"clear_finished", command_args::none, "null", kMenuPage, Answers::Now},
    {"set_autostart", command_args::kOn, "null", kMenuPage, Answers::Now},
    {"quit", command_args::none, "null", kMenuPage, Answers::Now},
}};

// The window shell's own commands ("module.command") that the pages send;
// each must be granted by the capability table (pages/capability.cpp checks
// it when it compiles).
struct PageShellCommand {
  std::string_view module;
  std::string_view command;
  unsigned pages;
};
inline constexpr std::array<PageShellCommand, 2> kPageShellCommands = {{
    {"dialog", "open", kMenuPage},
    {"event", "listen", kWheelPage | kMenuPage},
}};

// The position of a command in kPageCommands, or kPageCommands.size() for a
// name that is none. Usable where a constant is needed.
constexpr std::size_t page_command_index(std::string_view name) {
  for (std::size_t i = 0; i < kPageCommands.size(); ++i)
    if (kPageCommands[i].name == name) return i;
  return kPageCommands.size();
}

// The wire name of an argument type, as the pages' module names it.
constexpr std::string_view arg_type_name(ArgType t) {
  switch (t) {
    case ArgType::Text:
      return "text";
    case ArgType::OptionalText:
      return "text?";
    case ArgType::Bool:
      return "boolean";
    case ArgType::Ring:
      return "ring";
    case ArgType::OptionalRing:
      return "ring?";
    case ArgType::Recipe:
      return "recipe";
    case ArgType::JobId:
      return "job id";
  }
  return "";
}

}  // namespace pelk::pages
