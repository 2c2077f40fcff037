// The one command handler that answers the pages.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Carries out one command from a page: its JSON answer as text, or an error
// text; nullopt for a name it does not know (the shell answers that).
std::optional<Result<std::string>> invoke_handler(shell::App& app, const std::string& name,
                                                  const std::string& args_json);

}  // namespace pelk
