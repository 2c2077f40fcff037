#include "app/wheel.hpp"

#include "app/state.hpp"
#include "base/json.hpp"

namespace pelk {

void summon_wheel(shell::App& app, bool flicking, Ring ring) {
  if (!shell::find_window(app, "wheel")) return;
  auto state = shell::app_state(app);
  if (!state) return;
  with_inner(*state, [&](AppInner& in) {
    in.wheel_open = true;
    if (flicking)
      in.summoned_at = os::monotonic_now();
    else
      in.summoned_at.reset();
  });
  Json payload = Json::object();
  payload["flicking"] = flicking;
  payload["ring"] = ring_wire_name(ring);
  shell::emit_event(app, "summon", dump_json(payload));
  shell::show_window(app, "wheel");
  shell::focus_window(app, "wheel");
}

void dismiss_wheel(shell::App& app) {
  if (auto state = shell::app_state(app)) with_inner(*state, [](AppInner& in) { in.wheel_open = false; });
  if (!shell::find_window(app, "wheel")) return;
  shell::emit_event(app, "dismiss", "null");
  shell::hide_window(app, "wheel");
}

void on_wheel_window_event(shell::App& app, const shell::WindowEvent& event) {
  // Closing the wheel (Alt+F4) hides it the way every other dismissal does, so
  // the wheel is never left marked open while hidden.
  if (event.kind == shell::WindowEventKind::CloseRequested) {
    dismiss_wheel(app);
    return;
  }
  if (event.kind != shell::WindowEventKind::Unfocused) return;
  auto state = shell::app_state(app);
  if (!state) return;
  bool held = with_inner(*state, [](AppInner& in) { return in.summoned_at.has_value(); });
  if (!held) dismiss_wheel(app);
}

void on_menu_window_event(shell::App& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::Unfocused && event.kind != shell::WindowEventKind::CloseRequested) return;
  shell::hide_window(app, "menu");
}

}  // namespace pelk
