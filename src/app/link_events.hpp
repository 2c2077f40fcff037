// Links of the scheme pelk and a second start's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace pelk {

// The link event: a JSON array of URL texts, each handled in order as the URL
// parser writes it back; anything else, or one invalid URL, drops the event.
void on_deep_link_event(shell::App& app, const std::string& payload_json);

// A second start: the first argument (argv[0] included) that begins with
// "pelk://" is handled as a link; without one the tray panel is toggled.
void on_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd);

// The program's own command line once it is set up: its first link, found as
// a second start's is, is handled; without one nothing happens.
void on_first_start(shell::App& app, const std::vector<std::string>& argv);

// `path` makes a recent project current (or the link is refused with a
// notification); host `wheel` opens the wheel on `ring`; host `run` offers
// the project wheel's slice named `recipe` for a yes. Nothing in a link is
// ever run, handed to a shell or passed to a program.
void handle_deep_link(shell::App& app, const std::string& link);

// "run {}?" with the name in Unicode lower case.
std::string default_run_question(std::string_view name);

}  // namespace pelk
