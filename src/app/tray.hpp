// The tray icon's handlers and the tray panel.
#pragma once

#include <optional>
#include <string>

#include "page_records/ring.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Every event but a double click moves the remembered icon rectangle; the left
// button going up toggles the panel.
void on_tray_icon_event(shell::App& app, const shell::TrayClick& event);
// "open" opens the wheel; "quit" ends every running job's process tree, then
// the program with code 0.
void on_tray_menu_event(shell::App& app, const std::string& item_id);
// Hides the panel when it is shown; else places it at the tray icon, sends
// `refresh`, shows and focuses it.
void toggle_tray_menu(shell::App& app);
// Hides the panel, makes the most recent existing project current when none
// is, and summons the wheel (not a flick) on the ring, `project` for none.
void open_wheel_with_ring(shell::App& app, std::optional<Ring> ring);

}  // namespace pelk
