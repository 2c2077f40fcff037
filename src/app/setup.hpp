// Program start: the run step, the run-event rule and the setup hook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Builds the shell with the program's facilities and the pages' one command
// handler, runs the event loop, then ends the jobs and waits a bounded time
// for the worker and the job runner's threads (end_jobs), and answers the
// loop's exit code; when they did not end, it ends the process with that code
// at once. The handler
// comes from the program's entry: the command handler sits above this layer.
// `on_ready` runs on the UI thread once the program is set up (the benchmarks
// start their work there).
int run_app(const std::vector<std::string>& argv, shell::CommandHandler invoke_handler,
            std::function<void(shell::App&)> on_ready = nullptr);

// An exit request without a code is refused (closing windows never ends the
// program); one with a code is let through; everything else is ignored.
void on_run_event(shell::App& app, shell::RunEvent& event);

// Turns the bare shell into the running program: preferences, job registry,
// state, hot key, link scheme, tray icon and the windows' focus handlers.
Status setup_app(shell::App& app);

// The facilities in the order they are registered and initialised.
std::vector<shell::Facility> app_facilities();

}  // namespace pelk
