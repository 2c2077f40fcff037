// Desktop notifications over libnotify. Showing one is a D-Bus round trip to
// the notification server (two, with its capabilities), which can take long
// when many jobs start at once or the server is slow: they are shown in order
// on a thread of their own, never on the UI thread.
#include <libnotify/notify.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/text.hpp"
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

bool server_does_markup() {
  bool markup = false;
  GList* caps = notify_get_server_caps();
  for (GList* l = caps; l; l = l->next)
    if (g_strcmp0(static_cast<const char*>(l->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

void show_now(App& app, const std::string& title, const std::string& body) {
  if (!app.notify_ready) app.notify_ready = notify_init("Pelk");
  if (!app.notify_ready) return;
  // Bodies carry paths, job titles and git messages: escaped where the
  // server would read them as markup.
  gchar* text = server_does_markup() ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
  NotifyNotification* n = notify_notification_new(title.c_str(), text, nullptr);
  GError* err = nullptr;
  notify_notification_show(n, &err);
  g_clear_error(&err);
  g_object_unref(n);
  g_free(text);
}

}  // namespace

struct NotifyQueue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::pair<std::string, std::string>> waiting;
  bool running = false;  // the thread that shows them has started
};

std::shared_ptr<NotifyQueue> make_notify_queue() { return std::make_shared<NotifyQueue>(); }

void init_notifications(App& app) { app.notify_ready = notify_init("Pelk"); }

void show_notification(App& app, const std::string& title_in, const std::string& body_in) {
  // D-Bus strings must be valid UTF-8.
  std::string title = to_valid_utf8(title_in), body = to_valid_utf8(body_in);
  NotifyQueue& q = *app.notify_queue;
  std::lock_guard g(q.lock);
  q.waiting.emplace_back(std::move(title), std::move(body));
  q.ready.notify_one();
  if (q.running) return;
  q.running = true;
  // Lives as long as the program; the app outlives every thread it starts.
  std::thread([&app, &q] {
    for (;;) {
      std::pair<std::string, std::string> next;
      {
        std::unique_lock hold(q.lock);
        q.ready.wait(hold, [&q] { return !q.waiting.empty(); });
        next = std::move(q.waiting.front());
        q.waiting.pop_front();
      }
      show_now(app, next.first, next.second);
    }
  }).detach();
}

}  // namespace pelk::shell
