// Desktop notifications over libnotify. Its calls are synchronous D-Bus calls
// that wait up to 25 s for a daemon that does not answer, so one worker
// thread owns libnotify and delivers the notifications in order; the UI
// thread only posts them.
#include <libnotify/notify.h>

#include <optional>

#include "base/text.hpp"
#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/notify_queue.hpp"

namespace pelk::shell {

namespace {

// Everything here runs on the worker thread only.
struct Notifier {
  GMainContext* context = nullptr;
  bool ready = false;
  std::optional<bool> markup;  // the server's capability, once it answered

  void start() {
    // libnotify's D-Bus proxy delivers its signals to the context that was
    // current where it was made: this thread's own, never the UI's.
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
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
    while (g_main_context_iteration(context, FALSE)) {
    }
  }
};

// Made on first use and kept for the life of the program: the worker may be
// inside a D-Bus call when the program ends.
NotifyQueue& notify_queue() {
  static Notifier* notifier = new Notifier;
  static NotifyQueue* queue =
      new NotifyQueue([] { notifier->start(); },
                      [](const std::string& title, const std::string& body) { notifier->send(title, body); });
  return *queue;
}

}  // namespace

void init_notifications(App&) { (void)notify_queue(); }

void show_notification(App&, const std::string& title, const std::string& body) {
  // D-Bus strings must be valid UTF-8.
  notify_queue().post(to_valid_utf8(title), to_valid_utf8(body));
}

}  // namespace pelk::shell
