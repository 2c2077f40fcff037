#include "commands/invoke.hpp"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/set_project.hpp"
#include "app/wheel.hpp"
#include "base/json.hpp"
#include "commands/command_call.hpp"
#include "commands/launch_commands.hpp"
#include "commands/panel_commands.hpp"
#include "commands/pelk_action.hpp"
#include "commands/viewer.hpp"
#include "commands/wheel_commands.hpp"
#include "os/log.hpp"
#include "page_policy/command_table.hpp"
#include "page_records/action_result.hpp"
#include "page_records/state_records.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

using Answer = Result<std::string>;
using pages::ArgType;
using pages::kPageCommands;
using shell::Reply;

// One argument as read, of the kind its table entry names.
using ArgValue = std::variant<std::string, std::optional<std::string>, bool, Ring, std::optional<Ring>, Recipe, Uuid>;

template <ArgType T>
struct ArgOf;
template <>
struct ArgOf<ArgType::Text> {
  using type = std::string;
};
template <>
struct ArgOf<ArgType::OptionalText> {
  using type = std::optional<std::string>;
};
template <>
struct ArgOf<ArgType::Bool> {
  using type = bool;
};
template <>
struct ArgOf<ArgType::Ring> {
  using type = Ring;
};
template <>
struct ArgOf<ArgType::OptionalRing> {
  using type = std::optional<Ring>;
};
template <>
struct ArgOf<ArgType::Recipe> {
  using type = Recipe;
};
template <>
struct ArgOf<ArgType::JobId> {
  using type = Uuid;
};

template <class T>
Result<ArgValue> as_value(Result<T> r) {
  if (!r) return std::move(r).failure();
  return ArgValue(std::move(*r));
}

Result<ArgValue> read_arg(const CommandCall& c, const pages::CommandArg& a) {
  switch (a.type) {
    case ArgType::Text:
      return as_value(read_text_arg(c, a.name));
    case ArgType::OptionalText:
      return as_value(read_optional_text_arg(c, a.name));
    case ArgType::Bool:
      return as_value(read_bool_arg(c, a.name));
    case ArgType::Ring:
      return as_value(read_ring_value_arg(c, a.name));
    case ArgType::OptionalRing:
      return as_value(read_ring_arg(c, a.name));
    case ArgType::Recipe:
      return as_value(read_recipe_arg(c, a.name));
    case ArgType::JobId:
      return as_value(read_job_id_arg(c, a.name));
  }
  std::abort();
}

// The arguments of the command at position C of the table, read in its order;
// arg<I>() hands over the I-th with the type its entry declares.
template <std::size_t C>
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}
  template <std::size_t I>
  auto arg() {
    static_assert(I < kPageCommands[C].args.size(), "the command declares fewer arguments");
    using T = typename ArgOf<kPageCommands[C].args[I].type>::type;
    return std::get<T>(std::move(values_[I]));
  }

 private:
  std::vector<ArgValue> values_;
};

// The table position of a command, refused when it compiles if the table has
// no such name.
consteval std::size_t at(std::string_view name) {
  std::size_t i = pages::page_command_index(name);
  if (i == kPageCommands.size()) throw "no such command in pages/command_table.hpp";
  return i;
}

// Runs `work` on the worker, after every work queued before it, and answers
// with what it gives. Work that can no longer run (the program is quitting)
// answers that it was dropped.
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

// Reads one value into `var`, or answers the rejection and leaves.
#define PELK_READ(var, reader)                                           \
  auto var##_read = reader;                                              \
  if (!var##_read) return reply.answer(std::move(var##_read).failure()); \
  auto var = std::move(*var##_read)

// Commands that answer before the handler returns: their bodies touch only
// memory (and the shell).

Answer menu_state(shell::App& app, AppState& s, Args<at("menu_state")>) { return menu_state_json(app, s); }

Answer served_ring(shell::App&, AppState& s, Args<at("served_ring")> a) { return served_ring_command(s, a.arg<0>()); }

Answer open_wheel(shell::App&, AppState& s, Args<at("open_wheel")> a) { return open_wheel_command(s, a.arg<0>()); }

Answer set_hotkey(shell::App&, AppState& s, Args<at("set_hotkey")> a) { return set_hotkey_command(s, a.arg<0>()); }

Answer hide(shell::App& app, AppState&, Args<at("hide")>) { return hide_command(app); }
Answer show_menu(shell::App& app, AppState&, Args<at("show_menu")>) { return show_menu_command(app); }
Answer clear_finished(shell::App& app, AppState& s, Args<at("clear_finished")>) {
  return clear_finished_command(app, s);
}
Answer quit(shell::App& app, AppState&, Args<at("quit")>) { return quit_command(app); }

Answer set_autostart(shell::App& app, AppState&, Args<at("set_autostart")> a) {
  return set_autostart_command(app, a.arg<0>());
}

// Commands that answer from the worker, once their arguments are read (and,
// for the launches, the plan taken and the wheel dismissed) on this thread.

Answer closed() { return write_action_result(ActionResult::close()); }

// The answers of the program's own slice verbs and of the viewer's text.
Answer pelk_action_answer(AppState& s, const std::string& run, std::uint64_t summon) {
  return write_action_result(pelk_action(s, run, summon));
}
Answer viewer_text_answer(AppState& s, const std::string& kind, const std::string& arg) {
  return json_quote(viewer_text(*s.jobs, kind, arg));
}

void run_recipe(shell::App&, AppState& s, Args<at("run_recipe")> a, const Reply& reply) {
  auto recipe = a.arg<0>();
  auto ask = a.arg<1>();
  PELK_READ(plan, plan_launch(s, kPickProjectFirst, false));
  on_worker(s, reply, [&s, plan = std::move(plan), recipe = std::move(recipe), ask = std::move(ask)]() mutable {
    run_launch(s, std::move(plan), std::move(recipe), std::move(ask));
    return closed();
  });
}

void ask(shell::App&, AppState& s, Args<at("ask")> a, const Reply& reply) {
  auto text = a.arg<0>();
  auto agent = a.arg<1>();
  bool screen = a.arg<2>();
  bool sandbox = a.arg<3>();
  PELK_READ(plan, plan_launch(s, kPickProjectFirst, false));
  on_worker(s, reply, [&s, plan = std::move(plan), recipe = ask_recipe(text, agent, screen, sandbox)]() mutable {
    run_launch(s, std::move(plan), std::move(recipe), std::nullopt);
    return closed();
  });
}

void race(shell::App&, AppState& s, Args<at("race")> a, const Reply& reply) {
  auto text = a.arg<0>();
  PELK_READ(plan, plan_launch(s, kPickProjectFirstShort, true));
  on_worker(s, reply, [&s, plan = std::move(plan), text = std::move(text)]() mutable {
    run_race(s, std::move(plan), text);
    return closed();
  });
}

// Verbs that run git, start processes or touch files run on the worker,
// whole, so their notifications and the wheel's dismissal keep their order.
void pelk_action(shell::App&, AppState& s, Args<at("pelk_action")> a, const Reply& reply) {
  auto run = a.arg<0>();
  // The wheel the command came from: the only one its answer may close.
  std::uint64_t summon = current_summon(s);
  if (!pelk_action_works(run)) return reply.answer(pelk_action_answer(s, run, summon));
  on_worker(s, reply, [&s, run = std::move(run), summon] { return pelk_action_answer(s, run, summon); });
}

void viewer_text(shell::App&, AppState& s, Args<at("viewer_text")> a, const Reply& reply) {
  on_worker(s, reply, [&s, kind = a.arg<0>(), arg = a.arg<1>()] { return viewer_text_answer(s, kind, arg); });
}

void edit_wheel(shell::App&, AppState& s, Args<at("edit_wheel")>, const Reply& reply) {
  on_worker(s, reply, [&s] { return edit_wheel_command(s); });
}

// Commands that answer once the project being made current is (at once when
// no change of it is pending), from the thread that applies it: what the
// wheel draws is never the project a press is leaving while the one it found
// is still being read.

template <class F>
void after_project(AppState& s, const Reply& reply, F work) {
  when_project_current(s, [reply, work = std::move(work)]() mutable {
    try {
      reply.answer(work());
    } catch (...) {
      reply.answer(os::caught_exception("command after the project"));
    }
  });
}

void wheel_state(shell::App&, AppState& s, Args<at("wheel_state")> a, const Reply& reply) {
  after_project(s, reply, [&s, ring = a.arg<0>()] { return wheel_state_json(s, ring); });
}

void ring(shell::App&, AppState& s, Args<at("ring")> a, const Reply& reply) {
  after_project(s, reply, [&s, kind = a.arg<0>()] { return ring_command(s, kind); });
}

void use_project(shell::App&, AppState& s, Args<at("use_project")> a, const Reply& reply) {
  pelk::use_project(s, a.arg<0>(), [reply] { reply.answer(std::string("null")); });
}

#undef PELK_READ

// A command's body behind one signature: the dispatch reads the arguments the
// table declares and hands them over.
using Command = void (*)(shell::App&, AppState&, std::vector<ArgValue>, const Reply&);

// Answered at once with what the body gives.
template <std::size_t C, Answer (*body)(shell::App&, AppState&, Args<C>)>
void now(shell::App& app, AppState& s, std::vector<ArgValue> args, const Reply& reply) {
  reply.answer(body(app, s, Args<C>(std::move(args))));
}

// Answered through the reply, at once or from the worker.
template <std::size_t C, void (*body)(shell::App&, AppState&, Args<C>, const Reply&)>
void later(shell::App& app, AppState& s, std::vector<ArgValue> args, const Reply& reply) {
  body(app, s, Args<C>(std::move(args)), reply);
}

struct Binding {
  std::string_view name;
  Command run;
  bool at_once;  // bound with now<>: answers before the handler returns
};

#define PELK_NOW(name) \
  Binding { #name, now < at(#name), name>, true }
#define PELK_LATER(name) \
  Binding { #name, later < at(#name), name>, false }

// One body for each entry of the table, in its order.
constexpr std::array<Binding, kPageCommands.size()> kBindings = {{
    PELK_LATER(wheel_state),
    PELK_NOW(menu_state),
    PELK_LATER(ring),
    PELK_NOW(served_ring),
    PELK_LATER(run_recipe),
    PELK_LATER(ask),
    PELK_LATER(race),
    PELK_LATER(pelk_action),
    PELK_LATER(viewer_text),
    PELK_LATER(use_project),
    PELK_NOW(open_wheel),
    PELK_LATER(edit_wheel),
    PELK_NOW(set_hotkey),
    PELK_NOW(hide),
    PELK_NOW(show_menu),
    PELK_NOW(clear_finished),
    PELK_NOW(set_autostart),
    PELK_NOW(quit),
}};

#undef PELK_NOW
#undef PELK_LATER

// The bodies follow the table: same names, each once, in the same order, and a
// body bound to answer at once exactly where the table says the answer comes
// at once.
constexpr bool bindings_follow_the_table() {
  for (std::size_t i = 0; i < kPageCommands.size(); ++i) {
    if (kBindings[i].name != kPageCommands[i].name) return false;
    if (pages::page_command_index(kPageCommands[i].name) != i) return false;  // a name twice
    if (kBindings[i].at_once != (kPageCommands[i].answers == pages::Answers::Now)) return false;
  }
  return true;
}
static_assert(bindings_follow_the_table(), "commands/invoke.cpp and pages/command_table.hpp disagree");

}  // namespace

void invoke_handler(shell::App& app, const shell::CommandCall& raw, shell::Reply reply) {
  std::size_t i = pages::page_command_index(raw.name);
  if (i == kPageCommands.size()) return reply.not_found();
  try {
    auto state = shell::app_state(app);
    if (!state || !state->jobs) return reply.answer(fail("pelk is still starting"));
    // Every argument is read before the command's own steps; the first one
    // that cannot be read rejects the call.
    CommandCall call = read_command_call(raw);
    std::vector<ArgValue> args;
    args.reserve(kPageCommands[i].args.size());
    for (const pages::CommandArg& a : kPageCommands[i].args) {
      auto v = read_arg(call, a);
      if (!v) return reply.answer(std::move(v).failure());
      args.push_back(std::move(*v));
    }
    kBindings[i].run(app, *state, std::move(args), reply);
  } catch (...) {
    // The shared state a command may leave half-changed (the job table) is
    // changed under noexcept bodies; anything else is answered as an error.
    reply.answer(os::caught_exception("command", raw.name));
  }
}

}  // namespace pelk
