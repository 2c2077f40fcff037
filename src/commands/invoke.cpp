#include "commands/invoke.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include "state/app_state.hpp"
#include "commands/bodies.hpp"
#include "commands/command_call.hpp"
#include "commands/inline_commands.hpp"
#include "views/state_records.hpp"

namespace pelk {

namespace {

using Answer = Result<std::string>;
using Command = Answer (*)(shell::App&, AppState&, const CommandCall&);

// Reads one argument into `var`, or leaves the function with the rejection.
#define PELK_ARG(var, reader)              \
  auto var##_read = reader;                \
  if (!var##_read) return Error{var##_read.error()}; \
  auto var = std::move(*var##_read)

Answer wheel_state(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ARG(ring, read_ring_arg(c, "ring"));
  return wheel_state_json(s, ring);
}

Answer menu_state(shell::App& app, AppState& s, const CommandCall&) { return menu_state_json(app, s); }

Answer ring(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ARG(kind, read_ring_value_arg(c, "kind"));
  return ring_command(s, kind);
}

Answer served_ring(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ARG(id, read_job_id_arg(c, "id"));
  return served_ring_command(s, id);
}

Answer run_recipe(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(recipe, read_recipe_arg(c, "recipe"));
  PELK_ARG(ask, read_optional_text_arg(c, "ask"));
  return start_recipe_for_project(app, s, std::move(recipe), std::move(ask));
}

Answer ask(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(text, read_text_arg(c, "text"));
  PELK_ARG(agent, read_text_arg(c, "agent"));
  PELK_ARG(screen, read_bool_arg(c, "screen"));
  PELK_ARG(sandbox, read_bool_arg(c, "sandbox"));
  return ask_body(app, s, std::move(text), std::move(agent), screen, sandbox);
}

Answer race(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(text, read_text_arg(c, "text"));
  return race_body(app, s, std::move(text));
}

Answer pelk_action(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(run, read_text_arg(c, "run"));
  return pelk_action_body(app, s, std::move(run));
}

Answer viewer_text(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(kind, read_text_arg(c, "kind"));
  PELK_ARG(arg, read_text_arg(c, "arg"));
  return viewer_text_body(app, s, std::move(kind), std::move(arg));
}

Answer use_project(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(path, read_text_arg(c, "path"));
  return use_project_body(app, s, std::move(path));
}

Answer open_wheel(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(ring, read_ring_arg(c, "ring"));
  return open_wheel_body(app, s, ring);
}

Answer edit_wheel(shell::App& app, AppState& s, const CommandCall&) { return edit_wheel_body(app, s); }

Answer set_hotkey(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ARG(hotkey, read_text_arg(c, "hotkey"));
  return set_hotkey_body(app, s, std::move(hotkey));
}

Answer hide(shell::App& app, AppState&, const CommandCall&) { return hide_command(app); }
Answer show_menu(shell::App& app, AppState&, const CommandCall&) { return show_menu_command(app); }
Answer clear_finished(shell::App& app, AppState& s, const CommandCall&) { return clear_finished_command(app, s); }
Answer quit(shell::App& app, AppState&, const CommandCall&) { return quit_command(app); }

Answer set_autostart(shell::App& app, AppState&, const CommandCall& c) {
  PELK_ARG(on, read_bool_arg(c, "on"));
  return set_autostart_command(app, on);
}

#undef PELK_ARG

struct Entry {
  std::string_view name;
  Command run;
};

constexpr std::array<Entry, 18> kCommands = {{
    {"wheel_state", wheel_state}, {"menu_state", menu_state},   {"ring", ring},
    {"served_ring", served_ring}, {"run_recipe", run_recipe},   {"ask", ask},
    {"race", race},               {"pelk_action", pelk_action}, {"viewer_text", viewer_text},
    {"use_project", use_project}, {"open_wheel", open_wheel},   {"edit_wheel", edit_wheel},
    {"set_hotkey", set_hotkey},   {"hide", hide},               {"show_menu", show_menu},
    {"clear_finished", clear_finished}, {"set_autostart", set_autostart}, {"quit", quit},
}};

Command find_command(std::string_view name) {
  for (const Entry& e : kCommands)
    if (e.name == name) return e.run;
  return nullptr;
}

}  // namespace

std::optional<Result<std::string>> invoke_handler(shell::App& app, const shell::CommandCall& raw) {
  Command command = find_command(raw.name);
  if (!command) return std::nullopt;
  try {
    auto state = shell::app_state(app);
    if (!state || !state->jobs) return Result<std::string>(fail("pelk is still starting"));
    return command(app, *state, read_command_call(raw));
  } catch (...) {
    // A command that throws has broken an invariant; going on could leave
    // half-changed state behind.
    std::abort();
  }
}

}  // namespace pelk
