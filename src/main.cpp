// The program's entry: the application shell's run step with the pages' one
// command handler. SIGTERM, SIGHUP and SIGINT (a logout, `kill`, Ctrl+C) end
// the program the way "quit pelk" does, so no running job outlives it; a
// second one ends it at once, after the jobs.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/quit.hpp"
#include "app/setup.hpp"
#include "commands/invoke.hpp"
#include "os/os.hpp"

int main(int argc, char** argv) {
  // Set once the program is set up; a signal before that finds no job to end.
  static std::atomic<pelk::shell::App*> ready{nullptr};
  auto watch = pelk::os::watch_quit_signals([](int sig) {
    if (pelk::shell::App* app = ready.load())
      pelk::quit_on_signal(*app, sig);
    else
      pelk::os::exit_now(128 + sig);
  });
  if (!watch) std::fprintf(stderr, "pelk: quit signals keep their default handling: %s\n", watch.error().c_str());

  int code = pelk::run_app(std::vector<std::string>(argv, argv + argc), pelk::invoke_handler,
                           [](pelk::shell::App& app) { ready.store(&app); });
  // The watch ends before main returns: its thread is joined here.
  if (watch) watch->reset();
  return code;
}
