// The one command handler that answers the pages: the eighteen names of
// pages/command_table.hpp, matched exactly. Every argument is read, with the
// type and in the order that table declares, before anything is locked or
// changed; the first one that cannot be read rejects the call and nothing
// happens.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Carries out one command from a page and answers through `reply`, exactly
// once: its JSON answer as text, or the error text the call is rejected with;
// "not found" for a name it does not know (the shell answers that). Commands
// whose bodies touch only memory answer before this returns; those that run
// git, start processes or touch files read their arguments here (a rejection
// is answered at once) and answer from the worker when their work is done,
// in the order they were called. An exception out of a command is a broken
// invariant and ends the program.
void invoke_handler(shell::App& app, const shell::CommandCall& call, shell::Reply reply);

}  // namespace pelk
