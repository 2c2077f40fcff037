// The in-memory shell: state behind one mutex; handlers are always called with
// the mutex released, so they may call back into the shell.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "os/log.hpp"
#include "shell/headless/headless.hpp"
#include "shell/screen_geometry.hpp"
#include "shell/ui_requests.hpp"

namespace pelk::shell {

// All of the shell's state lives here, and every member is guarded by `m`. Each shell call and
// test control locks it for its own work. Handlers and queued UI reads are copied out, or queued,
// and run only after the lock is released, because std::mutex is not recursive and they lock it
// again.
struct App {
  std::mutex m;
  // Signalled by exit_app whenever `exit_request` is set; only run_app_loop waits on it.
  std::condition_variable cv;
  Config config;
  Builder builder;
  std::shared_ptr<AppState> state;

  // A window known by label: its visibility, whether create_page_window made it, its size, and the
  // handlers fire_window_event calls. Position is only logged, never stored.
  struct Win {
    bool visible = false;
    bool page_window = false;
    std::uint32_t width = 0, height = 0;
    // Copied out by fire_window_event before any is called, so a handler may add handlers to the
    // same window without invalidating the loop.
    std::vector<WindowEventHandler> handlers;
  };
  std::map<std::string, Win> windows;
  std::vector<headless::Entry> log;

  std::optional<Point> cursor;
  std::vector<Monitor> monitors;
  // An index into `monitors`; main_monitor treats an index past the end the same as none.
  std::optional<std::size_t> primary;
  std::set<std::string> keys_down;
  std::optional<std::string> clipboard;
  std::optional<ForegroundWindow> foreground;
  // While set, register_shortcut fails with this text before held_elsewhere is even checked.
  std::optional<std::string> refusal;
  // Searched in order, so when one combination is added twice the first refusal text wins.
  std::vector<std::pair<Shortcut, std::string>> held_elsewhere;
  std::optional<Shortcut> shortcut;
  HotkeyHandler hotkey_handler;
  std::optional<HotkeyTimes> hotkey_times;  // from fire_hotkey
  std::optional<TrayIconSpec> tray;
  std::optional<Rect> tray_rect;
  // A multimap so one event name can have several listeners; raise_event calls all of them in the
  // order they were added.
  std::multimap<std::string, std::function<void(const std::string&)>> listeners;
  std::vector<std::string> schemes;
  bool autostart = false;
  std::optional<std::string> autostart_error;
  std::optional<std::string> picked;

  // The desktop's reads that the program's UI thread answers, and those the
  // test holds back (hold_ui) until it lets go.
  UiRequests ui_requests;
  bool ui_held = false;
  // Queued jobs from ui_answer, run in order by hold_ui(app, false) on the thread that lets go.
  std::vector<std::function<void()>> held_requests;

  RunEventHandler on_run_event;
  std::optional<int> exit_request;  // a code asked for by exit_app, not yet handled
  std::optional<int> exit_code;     // the code the loop ended with

  // Callers must already hold `m`; this only appends to the log.
  void record(std::string op, std::vector<std::string> args) { log.push_back({std::move(op), std::move(args)}); }
};

namespace {

// Makes one Win per configured window, taking the configured visibility and size. A label that
// appears twice keeps its first entry, because emplace does not overwrite.
void create_windows(App& app) {
  std::lock_guard g(app.m);
  for (const auto& w : app.config.windows) {
    App::Win win;
    win.visible = w.visible;
    win.width = static_cast<std::uint32_t>(w.width);
    win.height = static_cast<std::uint32_t>(w.height);
    app.windows.emplace(w.label, std::move(win));
  }
}

// A read that the program's UI thread answers: at once, or once the test lets
// go of the UI thread; `refused` once the program quits. `fn` takes the lock.
template <class T>
T ui_answer(App& app, std::function<T()> fn, T refused) {
  // The job runs on the calling thread once the lock is dropped, because the job locks `m` itself.
  // Keeping the lock would deadlock on the non-recursive mutex.
  auto post = [&app](std::function<void()> run) {
    std::unique_lock l(app.m);
    if (app.ui_held) {
      app.held_requests.push_back(std::move(run));
      return;
    }
    l.unlock();
    run();
  };
  return app.ui_requests.call<T>(post, std::move(fn), std::move(refused));
}

}  // namespace

// ---- building and running -----------------------------------------------------------

Result<std::shared_ptr<App>> build_app(Builder builder, Config config, const std::vector<std::string>&) {
  // Only stores the builder and config; windows and the setup hook wait for run_app_loop.
  auto app = std::make_shared<App>();
  app->builder = std::move(builder);
  app->config = std::move(config);
  return app;
}

int run_app_loop(App& app, RunEventHandler on_run_event) {
  {
    std::lock_guard g(app.m);
    // Stored first so that an exit_app made during setup or Ready sees a loop and leaves exit_code
    // for the loop to set.
    app.on_run_event = on_run_event;
  }
  create_windows(app);
  if (app.builder.setup) {
    Status s = app.builder.setup(app);
    // A failing setup ends the run with code 1 before Ready is raised, and exit_code stays empty.
    if (!s) {
      fmt::print(stderr, "setup failed: {}\n", s.error());
      return 1;
    }
  }
  RunEvent ready{RunEvent::Kind::Ready};
  if (on_run_event) on_run_event(app, ready);
  for (;;) {
    std::unique_lock l(app.m);
    // An exit_app made before the loop started is still pending here, so the first wait returns at
    // once.
    app.cv.wait(l, [&] { return app.exit_request.has_value(); });
    int code = *app.exit_request;
    // Cleared before the handler runs, so an exit_app made while the handler prevents this one is
    // seen on the next turn of the loop.
    app.exit_request.reset();
    l.unlock();
    RunEvent ev{RunEvent::Kind::ExitRequested, code};
    if (on_run_event) on_run_event(app, ev);
    // On a let-through exit, pending and later UI reads are refused first, then exit_code is set.
    // Example: exit_app(app, 3) with a handler that does not prevent it makes the loop return 3
    // and exit_code(app) report 3.
    if (!ev.prevent_exit) {
      refuse_ui_requests(app);
      std::lock_guard g(app.m);
      app.exit_code = code;
      return code;
    }
  }
}

void exit_app(App& app, int code) {
  std::lock_guard g(app.m);
  app.record("exit", {std::to_string(code)});
  app.exit_request = code;
  // With make_app there is no loop and no handler, so exit_app(app, 0) makes exit_code(app) report
  // 0 at once. The request stays pending.
  if (!app.on_run_event) app.exit_code = code;  // no loop: ends at once
  app.cv.notify_all();
}

void refuse_ui_requests(App& app) { app.ui_requests.refuse(); }

const Config& app_config(App& app) { return app.config; }

void manage_state(App& app, std::shared_ptr<AppState> state) {
  std::lock_guard g(app.m);
  app.state = std::move(state);
}

// Returns the shared pointer itself, so the caller keeps the state alive even if manage_state
// replaces it later.
std::shared_ptr<AppState> app_state(App& app) {
  std::lock_guard g(app.m);
  return app.state;
}

// ---- windows ---------------------------------------------------------------------------

bool find_window(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  return app.windows.count(label) != 0;
}

// An unknown label, such as one dropped by remove_window, is ignored and nothing is logged; the
// same holds for the window calls below.
void show_window(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return;
  it->second.visible = true;
  app.record("show", {label});
}

void hide_window(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return;
  it->second.visible = false;
  app.record("hide", {label});
}

// Only logged: focus changes no stored state.
void focus_window(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  if (!app.windows.count(label)) return;
  app.record("focus", {label});
}

void set_window_size(App& app, const std::string& label, std::uint32_t width, std::uint32_t height) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return;
  it->second.width = width;
  it->second.height = height;
  // Recorded as "WxH", e.g. {"size", "wheel", "460x516"}; the stored size is what move_to_tray
  // places by.
  app.record("size", {label, fmt::format("{}x{}", width, height)});
}

void set_window_position(App& app, const std::string& label, std::int32_t x, std::int32_t y) {
  std::lock_guard g(app.m);
  if (!app.windows.count(label)) return;
  // The position is logged as "x,y" but not kept.
  app.record("move", {label, fmt::format("{},{}", x, y)});
}

bool is_window_visible(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  return it != app.windows.end() && it->second.visible;
}

bool on_window_event(App& app, const std::string& label, WindowEventHandler handler) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return false;
  it->second.handlers.push_back(std::move(handler));
  return true;
}

Status create_page_window(App& app, const std::string& label, const std::string& page_url, const std::string& title,
                          double width, double height) {
  std::lock_guard g(app.m);
  // A duplicate label fails and leaves the existing window untouched, configured or page alike.
  if (app.windows.count(label)) return fail(fmt::format("a window with the label `{}` already exists", label));
  App::Win w;
  // Page windows start visible, unlike configured ones, which follow their config. The double
  // sizes are truncated, so 300.7 becomes 300.
  w.visible = true;
  w.page_window = true;
  w.width = static_cast<std::uint32_t>(width);
  w.height = static_cast<std::uint32_t>(height);
  app.windows.emplace(label, std::move(w));
  app.record("page_window", {label, page_url, title});
  return {};
}

// ---- screen ------------------------------------------------------------------------------

std::optional<Point> cursor_screen_position(App& app) {
  return ui_answer<std::optional<Point>>(
      app,
      [&app] {
        std::lock_guard g(app.m);
        return app.cursor;
      },
      std::nullopt);
}

std::optional<Monitor> monitor_at(App& app, Point p) {
  return ui_answer<std::optional<Monitor>>(
      app,
      [&app, p]() -> std::optional<Monitor> {
        std::lock_guard g(app.m);
        for (const auto& m : app.monitors) {
          double x0 = m.rect.x, y0 = m.rect.y;
          // Half-open bounds: a monitor at x 0 and width 1920 holds x 1919.9 but not x 1920, which
          // belongs to the monitor to its right. With overlapping monitors the first one listed
          // wins.
          if (p.x >= x0 && p.y >= y0 && p.x < x0 + m.rect.width && p.y < y0 + m.rect.height) return m;
        }
        return std::nullopt;
      },
      std::nullopt);
}

std::optional<Monitor> main_monitor(App& app) {
  return ui_answer<std::optional<Monitor>>(
      app,
      [&app]() -> std::optional<Monitor> {
        std::lock_guard g(app.m);
        // Example: primary 2 with two monitors set yields nullopt, as does no primary at all.
        if (!app.primary || *app.primary >= app.monitors.size()) return std::nullopt;
        return app.monitors[*app.primary];
      },
      std::nullopt);
}

// ---- events ----------------------------------------------------------------------------------

void emit_event(App& app, const std::string& name, const std::string& payload_json) {
  // Only recorded; listeners added by listen_event are not called, since only raise_event reaches
  // them.
  std::lock_guard g(app.m);
  app.record("emit", {name, payload_json});
}

void emit_event_made(App& app, const std::string& name, std::function<std::string()> make_payload) {
  std::string payload;
  try {
    payload = make_payload();
  } catch (...) {
    os::caught_exception("event", name);
    return;
  }
  emit_event(app, name, payload);
}

// Made and recorded at once: the tests see every coalesced event that would
// have gone out.
void emit_event_coalesced(App& app, const std::string& name, std::function<std::optional<std::string>()> make_payload) {
  std::optional<std::string> payload;
  try {
    payload = make_payload();
  } catch (...) {
    // Here a throw is dropped without a report, and a maker that returns nullopt records nothing
    // either.
    return;
  }
  if (payload) emit_event(app, name, *payload);
}

void emit_to_window(App& app, const std::string& label, const std::string& name, const std::string& payload_json) {
  std::lock_guard g(app.m);
  app.record("emit_to", {label, name, payload_json});
}

void listen_event(App& app, const std::string& name, std::function<void(const std::string&)> handler) {
  std::lock_guard g(app.m);
  app.listeners.emplace(name, std::move(handler));
}

// ---- tray ----------------------------------------------------------------------------------------

Result<MenuItem> new_menu_item(App&, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator) {
  // Never fails here; the enabled flag and accelerator are just carried along.
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<TrayMenu> new_menu(App&, std::vector<MenuItem> items) { return TrayMenu{std::move(items)}; }

Status build_tray_icon(App& app, TrayIconSpec icon_spec) {
  std::lock_guard g(app.m);
  // A second tray icon replaces the first; each build is logged with its id and tooltip.
  app.record("tray", {icon_spec.id, icon_spec.tooltip});
  app.tray = std::move(icon_spec);
  return {};
}

void remember_tray_rect(App& app, Rect r) {
  std::lock_guard g(app.m);
  app.tray_rect = r;
}

Result<TraySide> move_to_tray(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return fail("no such window");
  // Needs remember_tray_rect first. The window's stored size, not its logged position, is fed to
  // place_at_tray.
  if (!app.tray_rect) return fail("the tray icon's position is not known");
  TrayPlace p = place_at_tray(*app.tray_rect, it->second.width, it->second.height);
  // Logged under the same "move" op as set_window_position, so tests see one kind of entry for
  // both.
  app.record("move", {label, fmt::format("{},{}", p.x, p.y)});
  return p.side;
}

// ---- hot key ------------------------------------------------------------------------------------------

Status unregister_all_shortcuts(App& app) {
  std::lock_guard g(app.m);
  app.shortcut.reset();
  // With no handler left, fire_hotkey does nothing. hotkey_times keeps its last pair.
  app.hotkey_handler = nullptr;
  app.record("unregister_all", {});
  return {};
}

Status register_shortcut(App& app, const Shortcut& s, HotkeyHandler handler) {
  std::lock_guard g(app.m);
  // On either refusal the earlier shortcut and handler stay registered.
  if (app.refusal) return fail(*app.refusal);
  for (const auto& [held, refusal] : app.held_elsewhere)
    if (held == s) return fail(refusal);
  app.shortcut = s;
  app.hotkey_handler = std::move(handler);
  // The modifiers are logged as their number, e.g. {"register_shortcut", key, "3"}.
  app.record("register_shortcut", {s.key, std::to_string(s.mods)});
  return {};
}

bool is_key_down(App& app, std::string_view key) {
  std::lock_guard g(app.m);
  // The view is copied to a std::string for the set lookup.
  return app.keys_down.count(std::string(key)) != 0;
}

std::optional<HotkeyTimes> hotkey_times(App& app) {
  std::lock_guard g(app.m);
  return app.hotkey_times;
}

void hotkey_key_up(App& app) {
  std::lock_guard g(app.m);
  app.record("hotkey_key_up", {});
}

// ---- notifications, links, autostart, files ------------------------------------------------------------

void show_notification(App& app, const std::string& title, const std::string& body) {
  std::lock_guard g(app.m);
  app.record("notify", {title, body});
}

Status register_link_scheme(App& app, const std::string& scheme) {
  std::lock_guard g(app.m);
  app.schemes.push_back(scheme);
  app.record("register_scheme", {scheme});
  return {};
}

Result<bool> autostart_enabled(App& app) {
  std::lock_guard g(app.m);
  // Reports the flag even while refuse_autostart is set; only changes fail.
  return app.autostart;
}

Status enable_autostart(App& app) {
  std::lock_guard g(app.m);
  // A refused change leaves the flag as it was.
  if (app.autostart_error) return fail(*app.autostart_error);
  app.autostart = true;
  return {};
}

Status disable_autostart(App& app) {
  std::lock_guard g(app.m);
  if (app.autostart_error) return fail(*app.autostart_error);
  app.autostart = false;
  return {};
}

Status reveal_in_folder(App& app, const std::string& path) {
  std::lock_guard g(app.m);
  app.record("reveal", {path});
  return {};
}

// ---- clipboard, foreground window, screenshot -------------------------------------------------------------

std::optional<std::string> read_clipboard_text(App& app) {
  return ui_answer<std::optional<std::string>>(
      app,
      [&app] {
        std::lock_guard g(app.m);
        return app.clipboard;
      },
      std::nullopt);
}

Status write_clipboard_text(App& app, const std::string& text) {
  return ui_answer<Status>(
      app,
      [&app, text]() -> Status {
        std::lock_guard g(app.m);
        app.clipboard = text;
        app.record("clipboard", {text});
        return {};
      },
      fail("pelk is quitting"));
}

std::optional<ForegroundWindow> foreground_window_info(App& app) {
  return ui_answer<std::optional<ForegroundWindow>>(
      app,
      [&app] {
        std::lock_guard g(app.m);
        return app.foreground;
      },
      std::nullopt);
}

Status take_screenshot(App& app, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::string& path) {
  std::lock_guard g(app.m);
  app.record("screenshot", {fmt::format("{},{} {}x{}", x, y, width, height), path});
  // Recorded and then always failed, so tests can see that a capture was tried.
  return fail("screenshots are not available here");
}

void pick_folder(App& app, const std::string& parent_label, std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> picked;
  {
    std::lock_guard g(app.m);
    app.record("pick_folder", {parent_label});
    picked = app.picked;
  }
  // The callback runs on the calling thread before pick_folder returns, with the lock released;
  // nullopt stands for a dialog the user cancelled.
  if (done) done(picked);
}

}  // namespace pelk::shell

// ---- test controls -------------------------------------------------------------------------------------------

namespace pelk::shell::headless {

Config test_config() {
  Config c;
  c.product_name = "Pelk";
  c.version = "0.1.0";
  WindowConfig wheel;
  wheel.label = "wheel";
  wheel.page = "index.html";
  wheel.title = "pelk";
  wheel.width = 460;
  wheel.height = 516;
  // The menu starts as a copy of wheel, so the fields not set again below carry over.
  WindowConfig menu = wheel;
  menu.label = "menu";
  menu.page = "menu.html";
  menu.width = 340;
  menu.height = 560;
  menu.shadow = true;
  c.windows = {wheel, menu};
  c.link_schemes = {"pelk"};
  c.default_icon = std::vector<unsigned char>{0x89, 'P', 'N', 'G'};
  return c;
}

// There is no builder, so no setup hook and no run-event handler; see exit_app for what that means
// on exit.
std::shared_ptr<App> make_app(Config config) {
  auto app = std::make_shared<App>();
  app->config = std::move(config);
  create_windows(*app);
  return app;
}

void set_command_handler(App& app, CommandHandler handler) {
  std::lock_guard g(app.m);
  app.builder.invoke_handler = std::move(handler);
}

std::vector<Entry> log(App& app) {
  std::lock_guard g(app.m);
  // A copy, so the caller can read it while the shell keeps logging.
  return app.log;
}

std::vector<Entry> log_of(App& app, const std::string& op) {
  std::lock_guard g(app.m);
  std::vector<Entry> out;
  for (const auto& e : app.log)
    if (e.op == op) out.push_back(e);
  return out;
}

void clear_log(App& app) {
  std::lock_guard g(app.m);
  app.log.clear();
}

void set_cursor(App& app, std::optional<Point> p) {
  std::lock_guard g(app.m);
  app.cursor = p;
}

void set_monitors(App& app, std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard g(app.m);
  app.monitors = std::move(monitors);
  app.primary = primary;
}

void set_key_down(App& app, const std::string& key, bool down) {
  std::lock_guard g(app.m);
  if (down)
    app.keys_down.insert(key);
  else
    app.keys_down.erase(key);
}

void hold_ui(App& app, bool held) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard g(app.m);
    app.ui_held = held;
    // Only letting go takes the queue; holding again, or holding twice, just keeps queuing.
    if (!held) released.swap(app.held_requests);
  }
  // Run after the lock is released, because each job takes it, and run on the thread that let go.
  for (auto& run : released) run();
}

std::size_t held_ui_requests(App& app) {
  std::lock_guard g(app.m);
  return app.held_requests.size();
}

void set_clipboard(App& app, std::optional<std::string> text) {
  std::lock_guard g(app.m);
  app.clipboard = std::move(text);
}

void set_foreground(App& app, std::optional<ForegroundWindow> w) {
  std::lock_guard g(app.m);
  app.foreground = std::move(w);
}

void refuse_shortcuts(App& app, std::optional<std::string> refusal) {
  std::lock_guard g(app.m);
  app.refusal = std::move(refusal);
}

void hold_shortcut_elsewhere(App& app, const Shortcut& s, const std::string& refusal) {
  std::lock_guard g(app.m);
  // Appended, never replaced; there is no call here that drops an entry.
  app.held_elsewhere.emplace_back(s, refusal);
}

void set_autostart(App& app, bool enabled) {
  std::lock_guard g(app.m);
  app.autostart = enabled;
}

void refuse_autostart(App& app, std::optional<std::string> error) {
  std::lock_guard g(app.m);
  app.autostart_error = std::move(error);
}

void set_picked_folder(App& app, std::optional<std::string> folder) {
  std::lock_guard g(app.m);
  app.picked = std::move(folder);
}

void remove_window(App& app, const std::string& label) {
  std::lock_guard g(app.m);
  // Drops the window's handlers too; later window calls and fire_window_event on this label do
  // nothing.
  app.windows.erase(label);
}

bool window_visible(App& app, const std::string& label) { return is_window_visible(app, label); }

std::optional<Shortcut> registered_shortcut(App& app) {
  std::lock_guard g(app.m);
  return app.shortcut;
}

std::optional<TrayIconSpec> tray_icon(App& app) {
  std::lock_guard g(app.m);
  return app.tray;
}

std::optional<Rect> tray_rect(App& app) {
  std::lock_guard g(app.m);
  return app.tray_rect;
}

std::optional<std::string> clipboard(App& app) {
  std::lock_guard g(app.m);
  return app.clipboard;
}

std::vector<std::string> registered_schemes(App& app) {
  std::lock_guard g(app.m);
  return app.schemes;
}

// Sorted by label, because windows is a std::map.
std::vector<std::string> page_windows(App& app) {
  std::lock_guard g(app.m);
  std::vector<std::string> out;
  for (const auto& [label, w] : app.windows)
    if (w.page_window) out.push_back(label);
  return out;
}

void fire_window_event(App& app, const std::string& label, WindowEventKind kind) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard g(app.m);
    auto it = app.windows.find(label);
    if (it == app.windows.end()) return;
    // Copied so handlers run unlocked and may call back into the shell.
    handlers = it->second.handlers;
  }
  for (auto& h : handlers) h(WindowEvent{kind});
}

// Example: Pressed at 100 makes {100, none}, and any other state at 180 then makes {100, 180}. A
// release with no earlier press, or any fire with no handler, leaves hotkey_times alone.
void fire_hotkey(App& app, KeyState state, std::uint32_t time) {
  HotkeyHandler h;
  {
    std::lock_guard g(app.m);
    h = app.hotkey_handler;
    // As the desktop keeps them: a press starts a pair, a release ends it.
    if (h && state == KeyState::Pressed)
      app.hotkey_times = HotkeyTimes{time, std::nullopt};
    else if (h && app.hotkey_times)
      app.hotkey_times->released = time;
  }
  // The handler is called outside the lock and receives the same time that was stored.
  if (h) h(app, HotkeyEvent{state, time});
}

Status fire_tray_click(App& app, const TrayClick& click) {
  std::function<void(App&, const TrayClick&)> h;
  {
    std::lock_guard g(app.m);
    if (!app.tray) return fail("there is no tray icon to click");
    h = app.tray->on_icon_event;
  }
  // A tray icon with no click handler still counts as a successful click.
  if (h) h(app, click);
  return {};
}

Status fire_tray_menu(App& app, const std::string& item_id) {
  std::function<void(App&, const std::string&)> h;
  {
    std::lock_guard g(app.m);
    if (!app.tray) return fail("there is no tray icon to click");
    h = app.tray->on_menu_event;
  }
  if (h) h(app, item_id);
  return {};
}

void raise_event(App& app, const std::string& name, const std::string& payload_json) {
  std::vector<std::function<void(const std::string&)>> hs;
  {
    std::lock_guard g(app.m);
    // Copied out first so a listener can add listeners or raise events without deadlocking.
    auto [b, e] = app.listeners.equal_range(name);
    for (auto it = b; it != e; ++it) hs.push_back(it->second);
  }
  for (auto& h : hs) h(payload_json);
}

void second_start(App& app, const std::vector<std::string>& argv, const std::string& cwd) {
  SecondInstanceHandler h;
  {
    std::lock_guard g(app.m);
    // With no handler from the builder, a second start is dropped silently.
    h = app.builder.on_second_instance;
  }
  if (h) h(app, argv, cwd);
}

// Shared by every copy of the PendingAnswer and by the reply callback, so the answer has a home
// even if the caller drops its PendingAnswer first.
struct PendingAnswer::State {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result<std::string>> answer;
};

PendingAnswer::PendingAnswer() : state_(std::make_shared<State>()) {}

bool PendingAnswer::ready() const {
  std::lock_guard g(state_->m);
  return state_->answer.has_value();
}

std::optional<Result<std::string>> PendingAnswer::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock l(state_->m);
  // Returns nullopt when the limit passes with no answer; otherwise a copy of the answer, which
  // stays in place for later reads.
  if (!state_->cv.wait_for(l, limit, [&] { return state_->answer.has_value(); })) return std::nullopt;
  return *state_->answer;
}

Result<std::string> PendingAnswer::wait() const {
  std::unique_lock l(state_->m);
  // Blocks with no limit: a handler that never replies keeps the caller waiting for good.
  state_->cv.wait(l, [&] { return state_->answer.has_value(); });
  return *state_->answer;
}

PendingAnswer invoke_later(App& app, const CommandCall& call) {
  CommandHandler h;
  {
    std::lock_guard g(app.m);
    // Copied under the lock, then called unlocked, so a handler may call into the shell or
    // register a new command handler.
    h = app.builder.invoke_handler;
  }
  PendingAnswer pending;
  auto state = pending.state_;
  Reply reply([state, name = call.name](CommandAnswer a) {
    // An empty answer becomes the failure "Command {} not found" with the call's name, e.g.
    // "Command ping not found".
    Result<std::string> r = a ? std::move(*a) : Result<std::string>(fail(fmt::format("Command {} not found", name)));
    std::lock_guard g(state->m);
    state->answer = std::move(r);
    // notify_all wakes every waiter, so wait and wait_for on copies of the same PendingAnswer all
    // return.
    state->cv.notify_all();
  });
  if (h)
    h(app, call, std::move(reply));
  else
    reply.not_found();
  return pending;
}

PendingAnswer invoke_later(App& app, const std::string& name, const std::string& args_json) {
  // The short form always sends the call from the window `wheel`.
  return invoke_later(app, CommandCall{name, "wheel", false, args_json});
}

// Blocks the calling thread until the reply is given, whichever thread gives it.
Result<std::string> invoke(App& app, const CommandCall& call) { return invoke_later(app, call).wait(); }

Result<std::string> invoke(App& app, const std::string& name, const std::string& args_json) {
  return invoke(app, CommandCall{name, "wheel", false, args_json});
}

bool request_exit_without_code(App& app) {
  RunEventHandler h;
  {
    std::lock_guard g(app.m);
    h = app.on_run_event;
  }
  // Only the handler is asked: neither exit_request nor exit_code changes. With no run-event
  // handler, as after make_app, this returns false.
  RunEvent ev{RunEvent::Kind::ExitRequested, std::nullopt};
  if (h) h(app, ev);
  return ev.prevent_exit;
}

// Empty until the loop returns or exit_app runs with no loop.
std::optional<int> exit_code(App& app) {
  std::lock_guard g(app.m);
  return app.exit_code;
}

}  // namespace pelk::shell::headless
