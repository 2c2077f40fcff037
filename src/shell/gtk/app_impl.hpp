// The GTK application record, shared by the files of the GTK shell only.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/os.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/latest_delivery.hpp"
#include "shell/shell.hpp"
#include "shell/ui_requests.hpp"

namespace pelk::shell {

struct GtkWin {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;  // the WebKitWebView showing the window's page
  WindowConfig config;
  std::vector<WindowEventHandler> handlers;
  bool page_window = false;
};

struct HotkeyGrab {
  int keycode = 0;
  unsigned mods = 0;  // X modifier mask
  bool down = false;  // pressed and not yet released: repeats are ignored
  HotkeyHandler handler;
};

struct SingleInstance {
  os::UniqueFd lock_fd;  // held (and locked) while we run
  os::UniqueFd listen_fd;
  std::string socket_path;
  guint source = 0;
};

// The notification worker (notifications.cpp); stopping it joins its thread.
struct Notifications;
struct NotificationsEnd {
  void operator()(Notifications* n) const;
};

// Replies to the pages waiting behind a long one, per window (page_replies.cpp).
struct PendingReplies;
struct PendingRepliesEnd {
  void operator()(PendingReplies* p) const;
};

struct App {
  Builder builder;
  Config config;
  std::vector<std::string> argv;
  std::thread::id ui_thread;

  std::mutex state_lock;
  std::shared_ptr<AppState> state;
  // Events to the pages in order, the coalesced ones once a frame
  // (events.cpp); set by build_app.
  std::unique_ptr<LatestDelivery> event_delivery;

  // UI-thread only from here on.
  std::map<std::string, GtkWin> windows;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners;
  RunEventHandler on_run_event;
  int exit_code = 0;
  bool loop_running = false;

  Owned<GtkStatusIcon> tray;
  OwnedWidget tray_menu;
  TrayIconSpec tray_spec;
  std::optional<Rect> tray_rect;

  std::optional<HotkeyGrab> hotkey;
  bool filter_added = false;
  guint32 last_key_time = 0;  // the hot key's event time while its handler runs

  SingleInstance instance;

  Owned<GObject> web_context;  // one WebKitWebContext for every page
  std::unique_ptr<PendingReplies, PendingRepliesEnd> pending_replies;
  // The text we last put on the clipboard: while we own the selection, our own
  // connection cannot answer a read of it.
  std::optional<std::string> clipboard_written;

  // Any thread: what other threads ask of the UI thread and wait for.
  UiRequests ui_requests;

  // Any thread; set at start-up, taken away when the loop has ended.
  std::mutex notify_lock;
  std::unique_ptr<Notifications, NotificationsEnd> notifications;
};

// True on the thread that runs the GTK main loop.
bool on_ui_thread(App& app);

// Runs `fn` on the UI thread: at once when called there, else posted (FIFO).
void post_to_ui(App& app, std::function<void()> fn);

// The failure of a request the UI thread no longer answers.
inline constexpr const char* kUiGone = "pelk is quitting";

// Runs `fn` on the UI thread and waits for its result; `refused` once the
// program quits (refuse_ui_requests) or the UI thread has not answered by
// `until`. `fn` must own what it uses: it may run after the caller has gone.
template <class T>
T call_on_ui(App& app, std::function<T()> fn, T refused, std::optional<os::Instant> until = std::nullopt) {
  if (on_ui_thread(app)) return fn();
  return app.ui_requests.call<T>([&app](std::function<void()> run) { post_to_ui(app, std::move(run)); }, std::move(fn),
                                 std::move(refused), until);
}

std::unique_ptr<LatestDelivery> make_event_delivery(App& app);

// Window handling shared with the loop.
void create_configured_windows(App& app);
GtkWindow* window_of(App& app, const std::string& label);
// Moves a window (application pixels), also while it is hidden.
void move_window(GtkWindow* w, int x, int y);
// Physical ↔ application pixels (GDK 3 works in physical ÷ scale).
int ui_scale(App& app);

// The web view showing a window's page, or null (page_view.cpp).
GtkWidget* make_page_view(App& app, const std::string& label, const WindowConfig& c);

// The folder chooser, asynchronous; `done` runs on the UI thread, once.
void open_folder_chooser(App& app, const std::string& parent_label, const std::string& title,
                         std::function<void(std::optional<std::string>)> done);

// The single-instance channel: becomes primary or hands argv over and exits.
Status claim_single_instance(App& app, const std::vector<std::string>& argv);
void listen_for_second_starts(App& app);

// Starts the notification worker; stop_notifications lets its current
// delivery end, drops the waiting ones and joins it.
void init_notifications(App& app);
void stop_notifications(App& app);

}  // namespace pelk::shell
