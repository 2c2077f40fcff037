#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/link_events.hpp"
#include "app/quit.hpp"
#include "app/set_project.hpp"
#include "app/setup.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "page_policy/app_config.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

constexpr std::size_t kConfigThreadStack = 8388608;  // 8 MiB
constexpr std::chrono::milliseconds kLastSavesWait{3000};

struct ConfigSlot {
  PageTable table;
  std::optional<shell::Config> config;
};

[[noreturn]] void die(const std::string& message, int code = 101) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  os::exit_now(code);
}

// Creates the shell configuration on a thread of its own with an 8 MiB stack
// and waits for it.
shell::Config make_config() {
  ConfigSlot slot;
  slot.table = embedded_page_table();
  Result<os::Thread> thread = os::start_thread("pelk-gen-config", kConfigThreadStack, [&slot] {
    try {
      slot.config = build_app_config(slot.table);
    } catch (...) {
      os::caught_exception("pelk-gen-config");
      slot.config.reset();
    }
  });
  if (!thread) die(fmt::format("unable to create thread with 8MiB stack: {}", thread.error()));
  thread->join();
  if (!slot.config) die("the generated configuration failed during its creation");
  return std::move(*slot.config);
}

}  // namespace

std::vector<shell::Facility> app_facilities() {
  using F = shell::Facility;
  return {F::SingleInstance, F::LinkScheme, F::Opener,  F::Notifications, F::GlobalHotkey,
          F::TrayPlacement,  F::Dialogs,    F::Updater, F::Autostart};
}

void on_run_event(shell::App&, shell::RunEvent& event) {
  if (event.kind == shell::RunEvent::Kind::ExitRequested && !event.exit_code) event.prevent_exit = true;
}

int run_app(const std::vector<std::string>& argv, shell::CommandHandler invoke_handler,
            std::function<void(shell::App&)> on_ready) {
  shell::Builder builder;
  builder.facilities = app_facilities();
  builder.on_second_instance = [](shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
    on_second_instance(app, args, cwd);
  };
  builder.invoke_handler = std::move(invoke_handler);
  builder.setup = [](shell::App& app) { return setup_app(app); };

  shell::Config config = make_config();

  auto app = shell::build_app(std::move(builder), std::move(config), argv);
  if (!app) die(fmt::format("error while building pelk: {}", app.error()));

  // A link on our own command line (the system started us for it) is acted
  // on once the program is set up.
  int code = shell::run_app_loop(**app, [argv, on_ready](shell::App& a, shell::RunEvent& event) {
    on_run_event(a, event);
    if (event.kind != shell::RunEvent::Kind::Ready) return;
    on_first_start(a, argv);
    if (on_ready) on_ready(a);
  });
  // What still runs after its time (a thread that cannot end) is not waited
  // for: the program ends without tearing anything down under it, once the
  // preferences are saved (off the UI thread: what was asked for is written
  // before the program ends; a hung disk holds it back only so long).
  bool ended = end_jobs(**app);
  if (auto state = shell::app_state(**app)) finish_prefs_saves(*state, kLastSavesWait);
  if (!ended) os::exit_now(code);
  // The application (its windows, web views and the toolkit's state) is left
  // to the end of the process rather than torn down piece by piece.
  (void)new std::shared_ptr<shell::App>(std::move(*app));
  return code;
}

}  // namespace pelk
