// The desktop shell: everything the program needs of the window system, the
// web pages, the tray, the hot key, notifications, links and the rest of the
// desktop. Plain functions over an opaque application handle. The backend is
// chosen at link time: shell/gtk for the program, shell/headless for tests.
//
// Threads: every function may be called from any thread unless it says
// otherwise; window operations, events and notifications are carried out on the
// UI thread, in the order they were asked for. Failures of window operations are
// ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "page_policy/shell_config.hpp"

namespace pelk {
struct AppState;  // the program's one state (state/app_state.hpp)
}

namespace pelk::shell {

struct App;  // one running application; defined by the backend

// ---- geometry (physical pixels unless a name says logical) -----------------

struct Point {
  double x = 0, y = 0;
};
struct Rect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Monitor {
  Rect rect;       // position and size
  Rect work_area;  // without panels and docks
  double scale = 1.0;
};

// ---- building and running -----------------------------------------------------

// The facilities, registered and initialised in this order.
enum class Facility {
  SingleInstance,
  LinkScheme,
  Opener,
  Notifications,
  GlobalHotkey,
  TrayPlacement,
  Dialogs,
  Updater,
  Autostart,
};

// A command from a page: its name, the label of the window whose page sent it,
// and its arguments: the JSON text of what the page passed ("null" when it
// passed nothing), or, when the page passed raw bytes (an ArrayBuffer or a
// typed array), those bytes unchanged.
struct CommandCall {
  std::string name;
  std::string window;
  bool bytes_payload = false;
  std::string args;  // JSON text, or the raw bytes when bytes_payload
};

// A command's answer: a JSON value (as text) or an error text; nullopt hands an
// unknown name back to the shell, which answers "Command {} not found".
using CommandAnswer = std::optional<Result<std::string>>;

// The handle a command answers through: once, from any thread, at once or
// later. The first answer counts and later ones are dropped; a reply whose last
// copy goes unanswered answers "the command was dropped". The shell delivers
// the answer on the UI thread; an answer given on the UI thread goes out before
// the call returns.
class Reply {
 public:
  using Sink = std::function<void(CommandAnswer)>;
  Reply() = default;
  explicit Reply(Sink sink);

  void answer(Result<std::string> answer) const;
  void not_found() const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The text of an answer nobody gave.
inline constexpr const char* kCommandDropped = "the command was dropped";

// The handler answers through the reply, exactly once.
using CommandHandler = std::function<void(App&, const CommandCall& call, Reply reply)>;

// A second start's command line (argv[0] included) and working folder.
using SecondInstanceHandler = std::function<void(App&, const std::vector<std::string>& argv, const std::string& cwd)>;

using SetupHook = std::function<Status(App&)>;

struct Builder {
  std::vector<Facility> facilities;
  SecondInstanceHandler on_second_instance;
  CommandHandler invoke_handler;
  SetupHook setup;
};

struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit, Other };
  Kind kind = Kind::Other;
  std::optional<int> exit_code;  // ExitRequested: the code asked for, if any
  bool prevent_exit = false;     // ExitRequested: set to refuse
};
using RunEventHandler = std::function<void(App&, RunEvent&)>;

// Builds the application. A second start of the program hands its arguments to
// the running instance and ends the process with code 0 inside this call.
// `argv` is this process's command line.
Result<std::shared_ptr<App>> build_app(Builder builder, Config config, const std::vector<std::string>& argv);

// Runs the event loop on this thread until an exit request is let through;
// returns the loop's exit code. On ready, creates the configured windows
// (hidden), calls the setup hook, then hands the ready event on.
int run_app_loop(App& app, RunEventHandler on_run_event);

// Asks the loop to end with this code (an exit request that carries a code).
void exit_app(App& app, int code);

// For quitting, from any thread: from now on a request that another thread
// makes of the UI thread and waits for (the cursor, the monitors, the
// clipboard, the windows) fails at once, and those waiting fail now, so no
// thread that the quit waits for waits on the UI thread. The loop's end does
// the same.
void refuse_ui_requests(App& app);

// The configuration the application was built with.
const Config& app_config(App& app);

// ---- shared state -------------------------------------------------------------

void manage_state(App& app, std::shared_ptr<AppState> state);
std::shared_ptr<AppState> app_state(App& app);

// ---- windows ---------------------------------------------------------------------

bool find_window(App& app, const std::string& label);
void show_window(App& app, const std::string& label);
void hide_window(App& app, const std::string& label);
void focus_window(App& app, const std::string& label);
void set_window_size(App& app, const std::string& label, std::uint32_t width, std::uint32_t height);
void set_window_position(App& app, const std::string& label, std::int32_t x, std::int32_t y);
bool is_window_visible(App& app, const std::string& label);

enum class WindowEventKind { Focused, Unfocused, Moved, Resized, CloseRequested, Destroyed };
struct WindowEvent {
  WindowEventKind kind;
};
using WindowEventHandler = std::function<void(const WindowEvent&)>;
// Attaches a handler to a window's events; false when there is no such window.
bool on_window_event(App& app, const std::string& label, WindowEventHandler handler);

// A page window created at run time (the viewers): decorated, destroyed on close.
Status create_page_window(App& app, const std::string& label, const std::string& page_url, const std::string& title,
                          double width, double height);

// ---- screen ----------------------------------------------------------------------

std::optional<Point> cursor_screen_position(App& app);
std::optional<Monitor> monitor_at(App& app, Point p);
std::optional<Monitor> main_monitor(App& app);

// ---- events -------------------------------------------------------------------------

// A named event with a JSON payload (text) to every page of every window.
void emit_event(App& app, const std::string& name, const std::string& payload_json);
// The same, with a payload made only when the event goes out, on any thread
// (never under a lock the caller holds). A maker that throws sends nothing.
void emit_event_made(App& app, const std::string& name, std::function<std::string()> make_payload);
// A coalesced event: one whose newest payload is all a page needs (a list that
// changed again). The payload is made on the UI thread when the event goes
// out, at most once a frame per name, by the newest maker offered; a maker
// that returns none or throws sends nothing. Events emitted after it still
// arrive after it. The maker may outlive the call: it owns what it reads.
void emit_event_coalesced(App& app, const std::string& name, std::function<std::optional<std::string>()> make_payload);
// The same to the pages of one window.
void emit_to_window(App& app, const std::string& label, const std::string& name, const std::string& payload_json);
// An in-process listener for a named event raised by the shell (the link event
// "deep-link://new-url", payload a JSON array of URL texts).
void listen_event(App& app, const std::string& name, std::function<void(const std::string& payload_json)> handler);

// ---- tray ------------------------------------------------------------------------------

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};
struct TrayMenu {
  std::vector<MenuItem> items;
};
Result<MenuItem> new_menu_item(App& app, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator);
Result<TrayMenu> new_menu(App& app, std::vector<MenuItem> items);

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
struct TrayClick {
  Rect rect;  // the icon's rectangle at the click
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayIconSpec {
  std::string id;
  std::optional<std::vector<unsigned char>> icon_png;  // none: no picture
  std::string tooltip;
  TrayMenu menu;
  bool menu_on_left_click = false;
  std::function<void(App&, const std::string& item_id)> on_menu_event;
  std::function<void(App&, const TrayClick&)> on_icon_event;
};
Status build_tray_icon(App& app, TrayIconSpec icon_spec);

// Remembers the icon's rectangle for move_to_tray.
void remember_tray_rect(App& app, Rect r);
// Where a window placed at the tray icon went: above it (the window's bottom
// edge on the icon) or below it (its top edge).
enum class TraySide { AboveIcon, BelowIcon };  // not Above/Below: X11 takes those names
// Centres the window on the remembered icon rectangle, above it, or below it
// when there is no room above; says which.
Result<TraySide> move_to_tray(App& app, const std::string& label);

// ---- hot key ----------------------------------------------------------------------------

enum Modifier : unsigned { ModCtrl = 1, ModShift = 2, ModAlt = 4, ModSuper = 8 };
struct Shortcut {
  unsigned mods = 0;
  std::string key;  // canonical key name, e.g. "Space", "Z", "F5"
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};
// Parses "Ctrl+Alt+Space" and the like; the error text is the parser's message.
Result<Shortcut> parse_shortcut(std::string_view text);

enum class KeyState { Pressed, Released };
struct HotkeyEvent {
  KeyState state = KeyState::Pressed;
  std::uint32_t time = 0;  // the key event's time, for focus_window
};
using HotkeyHandler = std::function<void(App&, const HotkeyEvent&)>;

// Releases every global hot key the program holds.
Status unregister_all_shortcuts(App& app);
// Registers one combination; the error is the system's refusal text.
Status register_shortcut(App& app, const Shortcut& s, HotkeyHandler handler);

// Whether a key is down right now (only "Space" is asked for).
bool is_key_down(App& app, std::string_view key);
// The window system's times (ms, its own clock, wrapping) of the hot key's
// latest press and of that press's release, once one came. A starved program
// reads the key state late; these say when the key really moved.
struct HotkeyTimes {
  std::uint32_t pressed = 0;
  std::optional<std::uint32_t> released;
};
// None before the first press.
std::optional<HotkeyTimes> hotkey_times(App& app);
// Tells the hot key that its key may have been let go without its release
// reaching the program (another grab took it): the grab reads the real key
// state and, when the key is up, takes presses again. Returns at once.
void hotkey_key_up(App& app);

// ---- notifications, links, autostart, files -----------------------------------------

void show_notification(App& app, const std::string& title, const std::string& body);

// Registers the scheme for the current user so that opening a link starts this
// program with the link as its one argument.
Status register_link_scheme(App& app, const std::string& scheme);

Result<bool> autostart_enabled(App& app);
Status enable_autostart(App& app);
Status disable_autostart(App& app);

// Opens the file manager at the path's folder with the item selected.
Status reveal_in_folder(App& app, const std::string& path);

// ---- clipboard, foreground window, screenshot -----------------------------------------

std::optional<std::string> read_clipboard_text(App& app);
Status write_clipboard_text(App& app, const std::string& text);

struct ForegroundWindow {
  std::string title;
  std::optional<std::string> exe_path;  // none when the process cannot be asked
  std::optional<Rect> rect;             // the frame, physical pixels
};
// None when there is no foreground window.
std::optional<ForegroundWindow> foreground_window_info(App& app);

// Saves a PNG of the screen region (clipped to the screen) to `path`.
Status take_screenshot(App& app, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::string& path);

// The folder chooser, opened for a page; `done` gets the chosen folder or none.
void pick_folder(App& app, const std::string& parent_label, std::function<void(std::optional<std::string>)> done);

}  // namespace pelk::shell
