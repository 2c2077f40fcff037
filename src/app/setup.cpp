// Start-up: the steps that make a ready program out of a built shell, in
// the order they must happen.
#include "app/setup.hpp"

#include <fmt/format.h>

#include "app/hotkey.hpp"
#include "app/link_events.hpp"
#include "app/tray.hpp"
#include "app/wheel.hpp"
#include "jobs/job.hpp"
#include "state/app_state.hpp"
#include "state/notify.hpp"

namespace pelk {

Status setup_app(shell::App& app) {
  // The preferences come first: any problem with them gives the defaults, and
  // nothing is written back at start.
  Prefs prefs = read_prefs();

  // The state starts with an empty job registry and is handed to the shell,
  // which keeps it for the commands and callbacks.
  auto state = std::make_shared<AppState>();
  state->app = &app;
  state->jobs = std::make_shared<JobRegistry>();
  state->prefs = prefs;
  shell::manage_state(app, state);

  // A hot key that can't be registered is told, and start-up goes on without it.
  std::string hotkey = prefs.hotkey;
  if (Status s = register_hotkey(app, hotkey); !s)
    notify(app, "hotkey's taken", s.error() + ". pick another from the tray menu.");

  // The link schemes are registered at every start; after the first failure
  // the rest are not tried.
  for (const auto& scheme : shell::app_config(app).link_schemes)
    if (!shell::register_link_scheme(app, scheme)) break;

  // Links opened while the program runs arrive as events.
  shell::listen_event(app, "deep-link://new-url",
                      [&app](const std::string& payload) { on_deep_link_event(app, payload); });

  // The tray's menu, then its icon with the program's picture.
  PELK_ASSIGN_OR_RETURN(auto open, shell::new_menu_item(app, "open", "open the wheel", true, std::nullopt));
  PELK_ASSIGN_OR_RETURN(auto quit, shell::new_menu_item(app, "quit", "quit pelk", true, std::nullopt));
  PELK_ASSIGN_OR_RETURN(auto menu, shell::new_menu(app, {open, quit}));

  const auto& icon = shell::app_config(app).default_icon;
  if (!icon) return fail("icon");
  shell::TrayIconSpec tray;
  tray.id = "pelk";
  tray.icon_png = icon;
  tray.tooltip = "pelk";
  tray.menu = std::move(menu);
  tray.menu_on_left_click = false;
  tray.on_menu_event = [](shell::App& a, const std::string& id) { on_tray_menu_event(a, id); };
  tray.on_icon_event = [](shell::App& a, const shell::TrayClick& c) { on_tray_icon_event(a, c); };
  if (Status s = shell::build_tray_icon(app, std::move(tray)); !s) return s;

  // Last, the wheel's and the panel's focus handlers, for the windows that exist.
  if (shell::find_window(app, "wheel"))
    shell::on_window_event(app, "wheel", [&app](const shell::WindowEvent& e) { on_wheel_window_event(app, e); });
  if (shell::find_window(app, "menu"))
    shell::on_window_event(app, "menu", [&app](const shell::WindowEvent& e) { on_menu_window_event(app, e); });

  return {};
}

}  // namespace pelk
