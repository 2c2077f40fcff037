// Links of the scheme pelk and a second start's command line.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace pelk {

void on_deep_link_event(shell::App& app, const std::string& payload_json);
void on_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd);
void handle_deep_link(shell::App& app, const std::string& link);

}  // namespace pelk
