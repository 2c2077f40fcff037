// Desktop notifications over libnotify.
#include <libnotify/notify.h>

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

}  // namespace

void init_notifications(App& app) { app.notify_ready = notify_init("Pelk"); }

void show_notification(App& app, const std::string& title_in, const std::string& body_in) {
  // D-Bus strings must be valid UTF-8.
  std::string title = to_valid_utf8(title_in), body = to_valid_utf8(body_in);
  post_to_ui(app, [&app, title, body] {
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
  });
}

}  // namespace pelk::shell
