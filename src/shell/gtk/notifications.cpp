// Desktop notifications over libnotify. Its calls are synchronous D-Bus calls
// that wait up to 25 s for a daemon that does not answer, so one worker
// thread owns libnotify and delivers the notifications in order; the UI
// thread only posts them. The worker belongs to the application: started
// with it, stopped and joined once its main loop has ended.
#include <libnotify/notify.h>

#include <optional>

#include "base/text.hpp"
#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/notify_queue.hpp"

namespace pelk::shell {

namespace {

// Everything here runs on the worker thread only.
struct ContextRefs {
  static void ref(GMainContext* c) { g_main_context_ref(c); }
  static void unref(GMainContext* c) { g_main_context_unref(c); }
};

struct Notifier {
  Owned<GMainContext, ContextRefs> context;
  bool ready = false;
  std::optional<bool> markup;  // the server's capability, once it answered

  void start() {
    // libnotify's D-Bus proxy delivers its signals to the context that was
    // current where it was made: this thread's own, never the UI's.
    context = Owned<GMainContext, ContextRefs>::take(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    ready = notify_init("Pelk");
  }

  bool server_does_markup() {
    if (markup) return *markup;
    GList* caps = notify_get_server_caps();
    if (!caps) return false;  // no answer: asked again next time
    bool found = false;
    for (GList* l = caps; l; l = l->next)
      if (g_strcmp0(static_cast<const char*>(l->data), "body-markup") == 0) found = true;
    g_list_free_full(caps, g_free);
    markup = found;
    return found;
  }

  void send(const std::string& title, const std::string& body) {
    if (!ready) ready = notify_init("Pelk");
    if (!ready) return;
    // Bodies carry paths, job titles and git messages: escaped where the
    // server would read them as markup.
    OwnedText text{server_does_markup() ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str())};
    auto n = Owned<NotifyNotification>::take(notify_notification_new(title.c_str(), text.get(), nullptr));
    GError* err = nullptr;
    notify_notification_show(n.get(), &err);  // blocks this worker, never the UI thread
    OwnedError error(err);
    // Signals about earlier notifications (closed, actions) are not used.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
  }
};

}  // namespace

// The queue is the last member: its worker is joined before the notifier goes.
struct Notifications {
  Notifier notifier;
  NotifyQueue queue{[this] { notifier.start(); },
                    [this](const std::string& title, const std::string& body) { notifier.send(title, body); }};
};

void NotificationsEnd::operator()(Notifications* n) const { delete n; }

void init_notifications(App& app) {
  std::unique_ptr<Notifications, NotificationsEnd> started(new Notifications);
  std::lock_guard g(app.notify_lock);
  app.notifications = std::move(started);
}

void stop_notifications(App& app) {
  std::unique_ptr<Notifications, NotificationsEnd> ending;
  {
    std::lock_guard g(app.notify_lock);
    ending = std::move(app.notifications);
  }
  ending.reset();  // joins the worker, outside the lock
}

void show_notification(App& app, const std::string& title, const std::string& body) {
  // D-Bus strings must be valid UTF-8.
  std::string t = to_valid_utf8(title), b = to_valid_utf8(body);
  std::lock_guard g(app.notify_lock);
  // Posting never waits for a delivery. Once the loop has ended nothing goes out.
  if (app.notifications) app.notifications->queue.post(std::move(t), std::move(b));
}

}  // namespace pelk::shell
