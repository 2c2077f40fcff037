#pragma once

#include <string>

#include "shell/shell.hpp"

namespace pelk {

// One desktop notification, fire and forget.
void notify(shell::App& app, const std::string& title, const std::string& body);

}  // namespace pelk
