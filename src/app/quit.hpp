// Quitting the program: the tray menu's "quit" and the pages' `quit` end the
// same way, so they share this one sequence.
#pragma once

#include "shell/shell.hpp"

namespace pelk {

// Ends every git process (and its hooks), stops and joins the commands'
// worker, ends the process tree of every running background job, then asks
// the shell to end the program with code 0. No window is hidden first. On the
// UI thread, never from the worker.
void quit_app(shell::App& app);

}  // namespace pelk
