// One desktop notification, fire and forget: the one wrapper every subsystem
// uses, so that a failure of the notification service never reaches a caller.
#pragma once

#include <string>

#include "shell/shell.hpp"

namespace pelk {

// Shows the notification; its outcome, a failure included, is ignored.
void notify(shell::App& app, const std::string& title, const std::string& body);

}  // namespace pelk
