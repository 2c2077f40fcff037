// The one command handler that answers the pages: eighteen names, matched
// exactly. Every argument is read, in the order of the command's table,
// before anything is locked or changed; the first one that cannot be read
// rejects the call and nothing happens.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Carries out one command from a page: its JSON answer as text, or the error
// text the call is rejected with; nullopt for a name it does not know (the
// shell answers that). Answers exactly once; an exception out of a command is
// a broken invariant and ends the program.
std::optional<Result<std::string>> invoke_handler(shell::App& app, const shell::CommandCall& call);

}  // namespace pelk
