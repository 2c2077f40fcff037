#include "app/tray.hpp"

#include <utility>
#include <vector>

#include "app/quit.hpp"
#include "app/set_project.hpp"
#include "app/wheel.hpp"
#include "config/project_root.hpp"
#include "os/log.hpp"
#include "state/app_state.hpp"

namespace pelk {

void on_tray_icon_event(shell::App& app, const shell::TrayClick& event) {
  shell::remember_tray_rect(app, event.rect);
  if (event.button == shell::MouseButton::Left && event.state == shell::ButtonState::Up) toggle_tray_menu(app);
}

void toggle_tray_menu(shell::App& app) {
  if (!shell::find_window(app, "menu")) return;
  if (shell::is_window_visible(app, "menu")) {
    shell::hide_window(app, "menu");
    return;
  }
  // The panel draws itself against the window's edge at the icon; unplaced,
  // it opens where it was, drawn as it was.
  auto side = shell::move_to_tray(app, "menu");
  os::log_if_failed("tray", "placing the panel", side);
  if (side) shell::emit_event(app, "panel_at_tray", *side == shell::TraySide::AboveIcon ? R"("above")" : R"("below")");
  shell::emit_event(app, "refresh", "null");
  shell::show_window(app, "menu");
  shell::focus_window(app, "menu");
}

void open_wheel_with_ring(shell::App& app, std::optional<Ring> ring) {
  if (shell::find_window(app, "menu")) shell::hide_window(app, "menu");
  if (auto state = shell::app_state(app)) {
    // The folders are looked at after `prefs` is let go.
    auto existing = existing_recents(with_prefs(*state, [](Prefs& p) { return p.recents; }));
    std::optional<std::string> recent;
    if (!existing.empty()) recent = std::move(existing.front());
    bool current = with_inner(*state, [](WheelSession& in) { return in.project.has_value(); });
    // A current project stays as it is: not read again, recents not reordered.
    if (!current && recent) set_project(app, find_project_root(*recent), Capture{});
  }
  summon_wheel(app, false, ring.value_or(Ring::Project));
}

void on_tray_menu_event(shell::App& app, const std::string& item_id) {
  if (item_id == "open") {
    open_wheel_with_ring(app, std::nullopt);
  } else if (item_id == "quit") {
    quit_app(app);
  }
}

}  // namespace pelk
