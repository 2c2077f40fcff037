// The tray icon's handlers, the tray panel, and quitting.
#pragma once

#include <optional>
#include <string>

#include "app/ring.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

void on_tray_icon_event(shell::App& app, const shell::TrayClick& event);
void on_tray_menu_event(shell::App& app, const std::string& item_id);
void toggle_tray_menu(shell::App& app);
void open_wheel_with_ring(shell::App& app, std::optional<Ring> ring);
// Ends the process tree of every running background job.
void kill_all_jobs(JobRegistry& registry);

}  // namespace pelk
