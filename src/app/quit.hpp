// Quitting the program: the tray menu's "quit", the pages' `quit` and the
// quit signals end the same way, so they share this one sequence. Nothing in
// it waits without a bound: the UI thread never joins a thread that may be
// waiting for it, and git, hooks and the commands' worker get a bounded time.
#pragma once

#include "shell/shell.hpp"

namespace pelk {

// From any thread but the worker's, without waiting on anything: requests to
// the UI thread fail from now on, every git process running now ends with
// the hooks it runs, the commands' worker takes no more work (what waits is
// dropped), the process family of every running background job ends; then
// the shell is asked to end the program with code 0 (it carries the request
// to the UI thread). No window is hidden first.
void quit_app(shell::App& app);

// What a quit signal (SIGTERM, SIGHUP, SIGINT) does: the first runs quit_app;
// a later one ends the jobs again and the program at once with 128 + the
// signal, whatever is still winding down.
void quit_on_signal(shell::App& app, int sig);

// Once the loop has ended, whatever ended it: everything quit_app does, with
// git refused throughout; then the worker's running work gets a bounded time
// to end, then the job runner's waiters (each joins its readers; a follow-up
// step started meanwhile is ended as it starts) and the hot key's release
// watchers. False when something was still running at the end of that time:
// the program must then end without waiting for it.
bool end_jobs(shell::App& app);

}  // namespace pelk
