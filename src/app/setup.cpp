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
  // 1-2. The preferences; any problem gives the defaults. Nothing is written.
  Prefs prefs = read_prefs();

  // 3-4. An empty job registry and the state, registered with the shell.
  auto state = std::make_shared<AppState>();
  state->app = &app;
  state->jobs = std::make_shared<JobRegistry>();
  state->prefs = prefs;
  shell::manage_state(app, state);

  // 5. The hot key; a refusal is told and start-up goes on without one.
  std::string hotkey = prefs.hotkey;
  if (Status s = register_hotkey(app, hotkey); !s)
    notify(app, "hotkey's taken", s.error() + ". pick another from the tray menu.");

  // 6. The link schemes, at every start; the first failure ends the loop.
  for (const auto& scheme : shell::app_config(app).link_schemes)
    if (!shell::register_link_scheme(app, scheme)) break;

  // 7. Links opened while we run.
  shell::listen_event(app, "deep-link://new-url",
                      [&app](const std::string& payload) { on_deep_link_event(app, payload); });

  // 8. The tray menu.
  PELK_ASSIGN_OR_RETURN(auto open, shell::new_menu_item(app, "open", "open the wheel", true, std::nullopt));
  PELK_ASSIGN_OR_RETURN(auto quit, shell::new_menu_item(app, "quit", "quit pelk", true, std::nullopt));
  PELK_ASSIGN_OR_RETURN(auto menu, shell::new_menu(app, {open, quit}));

  // 9. The tray icon, with the program's icon as its picture.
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

  // 10-11. The focus handlers of the two windows, where they exist.
  if (shell::find_window(app, "wheel"))
    shell::on_window_event(app, "wheel", [&app](const shell::WindowEvent& e) { on_wheel_window_event(app, e); });
  if (shell::find_window(app, "menu"))
    shell::on_window_event(app, "menu", [&app](const shell::WindowEvent& e) { on_menu_window_event(app, e); });

  return {};
}

}  // namespace pelk
