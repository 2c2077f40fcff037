#include "commands/invoke.hpp"

#include <array>
#include <string_view>

#include "state/app_state.hpp"
#include "commands/bodies.hpp"
#include "commands/command_call.hpp"
#include "commands/inline_commands.hpp"
#include "commands/launch_commands.hpp"
#include "commands/pelk_action.hpp"
#include "views/action_result.hpp"
#include "views/state_records.hpp"
#include "os/log.hpp"

namespace pelk {

namespace {

using Answer = Result<std::string>;
using shell::Reply;
// A command answers through its reply: at once, or from the worker when its
// work is done.
using Command = void (*)(shell::App&, AppState&, const CommandCall&, const Reply&);
using Body = Answer (*)(shell::App&, AppState&, const CommandCall&);

// Runs `work` on the worker, after every work queued before it, and answers
// with what it gives. Work that can no longer run (the program is quitting)
// answers that it was dropped; work that throws answers its error (os/log.hpp).
template <class F>
void on_worker(AppState& s, const Reply& reply, F work) {
  s.work.post([reply, work = std::move(work)]() mutable {
    try {
      reply.answer(work());
    } catch (...) {
      reply.answer(os::caught_exception("command worker"));
    }
  });
}

// A command whose body touches only memory (and the shell): answered at once.
template <Body body>
void now(shell::App& app, AppState& s, const CommandCall& c, const Reply& reply) {
  reply.answer(body(app, s, c));
}

// Reads one argument into `var`, or answers the rejection and leaves.
#define PELK_READ(var, reader)             \
  auto var##_read = reader;                \
  if (!var##_read) return reply.answer(std::move(var##_read).failure()); \
  auto var = std::move(*var##_read)

Answer wheel_state(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto ring, read_ring_arg(c, "ring"));
  return wheel_state_json(s, ring);
}

Answer menu_state(shell::App& app, AppState& s, const CommandCall&) { return menu_state_json(app, s); }

Answer ring(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto kind, read_ring_value_arg(c, "kind"));
  return ring_command(s, kind);
}

Answer served_ring(shell::App&, AppState& s, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto id, read_job_id_arg(c, "id"));
  return served_ring_command(s, id);
}

Answer closed() { return write_action_result(ActionResult::close()); }

// The launch's plan and the wheel's dismissal at once; the launch on the worker.
void run_recipe(shell::App&, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(recipe, read_recipe_arg(c, "recipe"));
  PELK_READ(ask, read_optional_text_arg(c, "ask"));
  PELK_READ(plan, plan_launch(s, kPickProjectFirst, false));
  on_worker(s, reply, [&s, plan = std::move(plan), recipe = std::move(recipe), ask = std::move(ask)]() mutable {
    run_launch(s, std::move(plan), std::move(recipe), std::move(ask));
    return closed();
  });
}

void ask(shell::App&, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(text, read_text_arg(c, "text"));
  PELK_READ(agent, read_text_arg(c, "agent"));
  PELK_READ(screen, read_bool_arg(c, "screen"));
  PELK_READ(sandbox, read_bool_arg(c, "sandbox"));
  PELK_READ(plan, plan_launch(s, kPickProjectFirst, false));
  on_worker(s, reply, [&s, plan = std::move(plan), recipe = ask_recipe(text, agent, screen, sandbox)]() mutable {
    run_launch(s, std::move(plan), std::move(recipe), std::nullopt);
    return closed();
  });
}

void race(shell::App&, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(text, read_text_arg(c, "text"));
  PELK_READ(plan, plan_launch(s, kPickProjectFirstShort, true));
  on_worker(s, reply, [&s, plan = std::move(plan), text = std::move(text)]() mutable {
    run_race(s, std::move(plan), text);
    return closed();
  });
}

// Verbs that run git, start processes or touch files run on the worker,
// whole, so their notifications and the wheel's dismissal keep their order.
void pelk_action(shell::App& app, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(run, read_text_arg(c, "run"));
  if (!pelk_action_works(run)) return reply.answer(pelk_action_body(app, s, std::move(run)));
  on_worker(s, reply, [&app, &s, run = std::move(run)]() mutable { return pelk_action_body(app, s, std::move(run)); });
}

void viewer_text(shell::App& app, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(kind, read_text_arg(c, "kind"));
  PELK_READ(arg, read_text_arg(c, "arg"));
  on_worker(s, reply, [&app, &s, kind = std::move(kind), arg = std::move(arg)]() mutable {
    return viewer_text_body(app, s, std::move(kind), std::move(arg));
  });
}

void use_project(shell::App& app, AppState& s, const CommandCall& c, const Reply& reply) {
  PELK_READ(path, read_text_arg(c, "path"));
  on_worker(s, reply, [&app, &s, path = std::move(path)]() mutable { return use_project_body(app, s, std::move(path)); });
}

void edit_wheel(shell::App& app, AppState& s, const CommandCall&, const Reply& reply) {
  on_worker(s, reply, [&app, &s] { return edit_wheel_body(app, s); });
}

Answer open_wheel(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto ring, read_ring_arg(c, "ring"));
  return open_wheel_body(app, s, ring);
}

Answer set_hotkey(shell::App& app, AppState& s, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto hotkey, read_text_arg(c, "hotkey"));
  return set_hotkey_body(app, s, std::move(hotkey));
}

Answer hide(shell::App& app, AppState&, const CommandCall&) { return hide_command(app); }
Answer show_menu(shell::App& app, AppState&, const CommandCall&) { return show_menu_command(app); }
Answer clear_finished(shell::App& app, AppState& s, const CommandCall&) { return clear_finished_command(app, s); }
Answer quit(shell::App& app, AppState&, const CommandCall&) { return quit_command(app); }

Answer set_autostart(shell::App& app, AppState&, const CommandCall& c) {
  PELK_ASSIGN_OR_RETURN(auto on, read_bool_arg(c, "on"));
  return set_autostart_command(app, on);
}

#undef PELK_READ

struct Entry {
  std::string_view name;
  Command run;
};

constexpr std::array<Entry, 18> kCommands = {{
    {"wheel_state", now<wheel_state>},
    {"menu_state", now<menu_state>},
    {"ring", now<ring>},
    {"served_ring", now<served_ring>},
    {"run_recipe", run_recipe},
    {"ask", ask},
    {"race", race},
    {"pelk_action", pelk_action},
    {"viewer_text", viewer_text},
    {"use_project", use_project},
    {"open_wheel", now<open_wheel>},
    {"edit_wheel", edit_wheel},
    {"set_hotkey", now<set_hotkey>},
    {"hide", now<hide>},
    {"show_menu", now<show_menu>},
    {"clear_finished", now<clear_finished>},
    {"set_autostart", now<set_autostart>},
    {"quit", now<quit>},
}};

Command find_command(std::string_view name) {
  for (const Entry& e : kCommands)
    if (e.name == name) return e.run;
  return nullptr;
}

}  // namespace

void invoke_handler(shell::App& app, const shell::CommandCall& raw, shell::Reply reply) {
  Command command = find_command(raw.name);
  if (!command) return reply.not_found();
  try {
    auto state = shell::app_state(app);
    if (!state || !state->jobs) return reply.answer(fail("pelk is still starting"));
    command(app, *state, read_command_call(raw), reply);
  } catch (...) {
    // The shared state a command may leave half-changed (the job table) is
    // changed under noexcept bodies; anything else is answered as an error.
    reply.answer(os::caught_exception("command", raw.name));
  }
}

}  // namespace pelk
