// The in-memory shell for tests: every shell operation recorded in a
// thread-safe log, and controls that script the desktop (cursor, monitors,
// keys, clipboard, foreground window, tray) and fire what the user would do.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace pelk::shell::headless {

// One recorded operation, e.g. {"show", "wheel"}, {"emit", "summon", payload},
// {"emit_to", "wheel", "direct", payload}, {"notify", title, body},
// {"size", "wheel", "460x516"}, {"move", "wheel", "10,20"}, {"exit", "0"}.
struct Entry {
  std::string op;
  std::vector<std::string> args;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A test configuration: the windows `wheel` and `menu`, an icon, scheme pelk.
Config test_config();

// A built app that is set up at once: windows created hidden, no loop.
// `setup` (optional) runs as the setup hook would.
std::shared_ptr<App> make_app(Config config = test_config());

// Registers the command handler, as the program's builder does.
void set_command_handler(App& app, CommandHandler handler);

// Everything recorded so far, and a filtered view.
std::vector<Entry> log(App& app);
std::vector<Entry> log_of(App& app, const std::string& op);
void clear_log(App& app);

// ---- scripted desktop ------------------------------------------------------
void set_cursor(App& app, std::optional<Point> p);
void set_monitors(App& app, std::vector<Monitor> monitors, std::optional<std::size_t> primary);
void set_key_down(App& app, const std::string& key, bool down);
void set_clipboard(App& app, std::optional<std::string> text);
// A UI thread busy elsewhere: while held, the reads that the program's UI
// thread answers (the cursor, the monitors, the clipboard, the foreground
// window) wait; letting go answers them. Once the program quits they fail.
void hold_ui(App& app, bool held);
// How many of those wait now.
std::size_t held_ui_requests(App& app);
void set_foreground(App& app, std::optional<ForegroundWindow> w);
// Registering any shortcut fails with this text while set.
void refuse_shortcuts(App& app, std::optional<std::string> refusal);
// Another program holds this one combination: registering it fails with the
// refusal text.
void hold_shortcut_elsewhere(App& app, const Shortcut& s, const std::string& refusal);
void set_autostart(App& app, bool enabled);
// Changing the start-up entry fails with this text while set.
void refuse_autostart(App& app, std::optional<std::string> error);
void set_picked_folder(App& app, std::optional<std::string> folder);
void remove_window(App& app, const std::string& label);

// ---- inspection ---------------------------------------------------------------
bool window_visible(App& app, const std::string& label);
std::optional<Shortcut> registered_shortcut(App& app);
std::optional<TrayIconSpec> tray_icon(App& app);
std::optional<Rect> tray_rect(App& app);
std::optional<std::string> clipboard(App& app);
std::vector<std::string> registered_schemes(App& app);
std::vector<std::string> page_windows(App& app);

// ---- what the user does ---------------------------------------------------------
void fire_window_event(App& app, const std::string& label, WindowEventKind kind);
// `time` is the key event's time on the desktop's clock (ms); hotkey_times
// follows what is fired while a hot key is registered.
void fire_hotkey(App& app, KeyState state, std::uint32_t time = 0);
// A click on the tray icon or its menu; refused while there is no tray icon,
// as no user could click one then.
Status fire_tray_click(App& app, const TrayClick& click);
Status fire_tray_menu(App& app, const std::string& item_id);
// Raises an event for in-process listeners (e.g. "deep-link://new-url").
void raise_event(App& app, const std::string& name, const std::string& payload_json);
void second_start(App& app, const std::vector<std::string>& argv, const std::string& cwd);
// A command from a page, through the registered command handler; an unknown
// name is answered "Command {} not found". The first form comes from the
// wheel's page with JSON arguments.
// Waits for the answer, however late it comes.
Result<std::string> invoke(App& app, const std::string& name, const std::string& args_json);
Result<std::string> invoke(App& app, const CommandCall& call);

// A command's answer that may come later, from any thread.
class PendingAnswer {
 public:
  bool ready() const;
  Result<std::string> wait() const;
  // None when no answer came within `limit`.
  std::optional<Result<std::string>> wait_for(std::chrono::milliseconds limit) const;

 private:
  struct State;
  PendingAnswer();
  friend PendingAnswer invoke_later(App& app, const CommandCall& call);
  std::shared_ptr<State> state_;
};
// Runs the handler and returns without waiting for its answer.
PendingAnswer invoke_later(App& app, const CommandCall& call);
PendingAnswer invoke_later(App& app, const std::string& name, const std::string& args_json);
// The shell's own exit request without a code (the last window closed).
// Returns whether the run-event handler refused it.
bool request_exit_without_code(App& app);

// The code passed to exit_app, once it was let through.
std::optional<int> exit_code(App& app);

}  // namespace pelk::shell::headless
