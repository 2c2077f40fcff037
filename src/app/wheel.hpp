// The wheel window: summoning it at the cursor, dismissing it, and the focus
// handlers of the two configured windows.
#pragma once

#include <cstdint>

#include "page_records/ring.hpp"
#include "shell/shell.hpp"

namespace pelk {

struct AppState;

// Sizes and places the wheel under the cursor, sends `anchor` and `summon`,
// shows and focuses it; a flick (the held hot key) also starts the release
// watcher. Nothing at all without the window. Callers hold no lock.
void summon_wheel(shell::App& app, bool flicking, Ring ring);
// Marks the wheel closed, sends `dismiss` and hides it. Callers must not hold
// `inner`.
void dismiss_wheel(shell::App& app);

// The number of the summon on show (or shown last): a command that dismisses
// the wheel when it is done notes it when it arrives.
std::uint64_t current_summon(AppState& state);
// Dismisses the wheel only while `summon` is still the one on show: an answer
// that comes late never closes a wheel summoned after its command was sent.
void dismiss_wheel_of(shell::App& app, std::uint64_t summon);

// The wheel goes away when it loses the focus, unless the hot key that
// summoned it is still held; closing it is a dismissal.
void on_wheel_window_event(shell::App& app, const shell::WindowEvent& event);
// The tray panel hides when it loses the focus or is closed.
void on_menu_window_event(shell::App& app, const shell::WindowEvent& event);

}  // namespace pelk
