// The wheel window: summoning it at the cursor, dismissing it, and the focus
// handlers of the two configured windows.
#pragma once

#include "app/ring.hpp"
#include "shell/shell.hpp"

namespace pelk {

void summon_wheel(shell::App& app, bool flicking, Ring ring);
// Callers must not hold `inner`.
void dismiss_wheel(shell::App& app);

void on_wheel_window_event(shell::App& app, const shell::WindowEvent& event);
void on_menu_window_event(shell::App& app, const shell::WindowEvent& event);

}  // namespace pelk
