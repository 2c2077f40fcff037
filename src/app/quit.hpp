// Quitting the program: the tray menu's "quit" and the pages' `quit` end the
// same way, so they share this one sequence.
#pragma once

#include "shell/shell.hpp"

namespace pelk {

// Ends every git process (and its hooks), stops and joins the commands'
// worker, ends the process tree of every running background job, then asks
// the shell to end the program with code 0. No window is hidden first. From
// any thread but the worker's: the shell carries the exit request to the UI
// thread.
void quit_app(shell::App& app);

// Once the loop has ended: ends every job still running (again, for a loop
// that ended another way), joins the job runner's waiter threads (each joins
// its readers; a follow-up step started meanwhile is ended as it starts), and
// waits for the hot key's release watchers.
void end_jobs(shell::App& app);

}  // namespace pelk
