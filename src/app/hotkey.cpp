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

namespace {

// The project a press is over, found off the UI thread: a discovered folder,
// else the most recent project that still exists, else none.
std::optional<FoundProject> find_pressed_project(AppState& state, Capture capture) {
  // The folders are looked at after `prefs` is let go.
  auto recents = existing_recents(with_prefs(state, [](Prefs& p) { return p.recents; }));
  std::optional<std::string> folder = discover_project(capture, recents);
  if (!folder && !recents.empty()) folder = recents.front();
  if (!folder) return std::nullopt;
  return FoundProject{find_project_root(*folder), std::move(capture)};
}

}  // namespace

void on_hotkey(shell::App& app, const shell::HotkeyEvent& event) {
  if (event.state != shell::KeyState::Pressed) return;
  auto state = shell::app_state(app);
  if (!state) return;

  bool open = with_inner(*state, [](WheelSession& in) { return in.wheel_open; });
  if (open) {
    dismiss_wheel(app);
    return;
  }

  // The desktop is read here, the disk on the projects' queue: a big folder
  // or a slow mount named in the title never holds up the wheel, whose page
  // is answered once the project is current.
  Capture capture = capture_context(app);
  set_project_later(*state, [&s = *state, capture = std::move(capture)]() mutable {
    return find_pressed_project(s, std::move(capture));
  });
  summon_wheel(app, true, Ring::Project);
}

}  // namespace pelk
