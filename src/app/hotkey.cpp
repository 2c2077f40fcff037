#include "app/hotkey.hpp"

#include <fmt/format.h>

#include "app/state.hpp"
#include "app/wheel.hpp"

namespace pelk {

Status register_hotkey(shell::App& app, const std::string& text) {
  (void)shell::unregister_all_shortcuts(app);
  auto parsed = shell::parse_shortcut(text);
  if (!parsed) return fail(fmt::format("{}: {}", text, parsed.error()));
  return shell::register_shortcut(app, *parsed, [](shell::App& a, const shell::HotkeyEvent& e) { on_hotkey(a, e); });
}

void on_hotkey(shell::App& app, const shell::HotkeyEvent& event) {
  if (event.state != shell::KeyState::Pressed) return;
  auto state = shell::app_state(app);
  if (!state) return;
  bool open = with_inner(*state, [](AppInner& in) { return in.wheel_open; });
  if (open) {
    dismiss_wheel(app);
    return;
  }
  summon_wheel(app, true, Ring::Project);
}

}  // namespace pelk
