#include "app/hotkey.hpp"

#include <fmt/format.h>

#include "app/capture_context.hpp"
#include "app/discover.hpp"
#include "app/set_project.hpp"
#include "app/wheel.hpp"
#include "config/project_root.hpp"
#include "os/log.hpp"
#include "state/app_state.hpp"

namespace pelk {

Status register_hotkey(shell::App& app, const std::string& text) {
  os::log_if_failed("hot key", "releasing the shortcuts", shell::unregister_all_shortcuts(app));
  auto parsed = shell::parse_shortcut(text);
  if (!parsed) return fail(fmt::format("{}: {}", text, parsed.error()));
  return shell::register_shortcut(app, *parsed, [](shell::App& a, const shell::HotkeyEvent& e) { on_hotkey(a, e); });
}

void on_hotkey(shell::App& app, const shell::HotkeyEvent& event) {
  if (event.state != shell::KeyState::Pressed) return;
  auto state = shell::app_state(app);
  if (!state) return;

  bool open = with_inner(*state, [](WheelSession& in) { return in.wheel_open; });
  if (open) {
    dismiss_wheel(app);
    return;
  }

  // One lock at a time from here on: `prefs` for the recents, then whatever
  // set_project takes itself.
  // The folders are looked at after `prefs` is let go.
  auto recents = existing_recents(with_prefs(*state, [](Prefs& p) { return p.recents; }));
  Capture capture = capture_context(app);
  std::optional<std::string> folder = discover_project(capture, recents);
  if (!folder && !recents.empty()) folder = recents.front();

  if (folder) {
    set_project(app, find_project_root(*folder), std::move(capture));
  } else {
    // Nothing to make current: only `project` goes; the last project's wheel
    // configuration, alert, agents and capture stay until the next one.
    with_inner(*state, [](WheelSession& in) { in.project.reset(); });
  }
  summon_wheel(app, true, Ring::Project);
}

}  // namespace pelk
