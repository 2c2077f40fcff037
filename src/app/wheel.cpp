#include "app/wheel.hpp"

#include "app/release_watch.hpp"
#include "app/wheel_geometry.hpp"
#include "base/json.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

Json number_or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void summon_wheel(shell::App& app, bool flicking, Ring ring) {
  if (!shell::find_window(app, "wheel")) return;
  auto state = shell::app_state(app);
  if (!state) return;

  if (auto cursor = shell::cursor_screen_position(app)) {
    auto monitor = shell::monitor_at(app, *cursor);
    if (!monitor) monitor = shell::main_monitor(app);
    WheelPlacement p = place_wheel(*cursor, monitor);
    shell::set_window_size(app, "wheel", p.width, p.height);
    shell::set_window_position(app, "wheel", p.x, p.y);
    Json anchor = Json::object();
    anchor["x"] = number_or_null(p.anchor_x);
    anchor["y"] = number_or_null(p.anchor_y);
    shell::emit_event(app, "anchor", dump_json(anchor));
  }

  with_inner(*state, [&](WheelSession& in) {
    in.wheel_open = true;
    ++in.summons;
    if (flicking)
      in.summoned_at = state->release_clock.now ? state->release_clock.now() : os::monotonic_now();
    else
      in.summoned_at.reset();  // ends any held phase: an older watcher sends nothing
  });

  Json summon = Json::object();
  summon["flicking"] = flicking;
  summon["ring"] = ring_wire_name(ring);
  shell::emit_event(app, "summon", dump_json(summon));
  shell::show_window(app, "wheel");
  shell::focus_window(app, "wheel");
  if (flicking) start_release_watcher(app);
}

namespace {

void hide_wheel_window(shell::App& app) {
  if (!shell::find_window(app, "wheel")) return;
  shell::emit_event(app, "dismiss", "null");
  shell::hide_window(app, "wheel");
}

}  // namespace

void dismiss_wheel(shell::App& app) {
  if (auto state = shell::app_state(app)) with_inner(*state, [](WheelSession& in) { in.wheel_open = false; });
  hide_wheel_window(app);
}

void dismiss_wheel_of(shell::App& app, std::uint64_t summon) {
  auto state = shell::app_state(app);
  if (!state) return;
  // Checked and closed in one step: a later summon's wheel is not this
  // answer's to close.
  bool on_show = with_inner(*state, [&](WheelSession& in) {
    if (in.summons != summon) return false;
    in.wheel_open = false;
    return true;
  });
  if (on_show) hide_wheel_window(app);
}

std::uint64_t current_summon(AppState& state) {
  return with_inner(state, [](WheelSession& in) { return in.summons; });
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
  bool held = with_inner(*state, [](WheelSession& in) { return in.summoned_at.has_value(); });
  if (!held) dismiss_wheel(app);  // `inner` is released by now: dismiss takes it again
}

void on_menu_window_event(shell::App& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::Unfocused && event.kind != shell::WindowEventKind::CloseRequested) return;
  shell::hide_window(app, "menu");
}

}  // namespace pelk
