#include "app/tray.hpp"

#include <vector>

#include "app/state.hpp"
#include "app/wheel.hpp"
#include "os/os.hpp"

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
  (void)shell::move_to_tray(app, "menu");
  shell::emit_event(app, "refresh", "null");
  shell::show_window(app, "menu");
  shell::focus_window(app, "menu");
}

void open_wheel_with_ring(shell::App& app, std::optional<Ring> ring) {
  if (shell::find_window(app, "menu")) shell::hide_window(app, "menu");
  summon_wheel(app, false, ring.value_or(Ring::Project));
}

void kill_all_jobs(JobRegistry& registry) {
  std::vector<std::uint32_t> pids;
  {
    std::lock_guard g(registry.lock);
    for (const auto& [id, pid] : registry.running) pids.push_back(pid);
  }
  for (auto pid : pids) os::kill_process_tree(static_cast<int>(pid));
}

void on_tray_menu_event(shell::App& app, const std::string& item_id) {
  if (item_id == "open") {
    open_wheel_with_ring(app, std::nullopt);
  } else if (item_id == "quit") {
    if (auto state = shell::app_state(app); state && state->jobs) kill_all_jobs(*state->jobs);
    shell::exit_app(app, 0);
  }
}

}  // namespace pelk
