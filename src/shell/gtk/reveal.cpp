// Showing a file in the file manager: the FileManager1 D-Bus interface selects
// the item; without one, the item's folder is opened with xdg-open. Both are
// asynchronous and their failures are not reported.
#include <sys/stat.h>

#include "os/os.hpp"
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

void open_folder(const std::string& folder) {
  os::SpawnOptions o;
  o.program = "xdg-open";
  o.args = {folder};
  o.stdout_mode = os::Stdio::Null;
  o.stderr_mode = os::Stdio::Null;
  (void)os::spawn_detached(o);
}

std::string folder_of(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

void on_shown(GObject* bus, GAsyncResult* res, gpointer data) {
  auto* folder = static_cast<std::string*>(data);
  GError* err = nullptr;
  GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, &err);
  if (v) g_variant_unref(v);
  if (err) {
    open_folder(*folder);
    g_error_free(err);
  }
  delete folder;
}

}  // namespace

Status reveal_in_folder(App& app, const std::string& path) {
  if (path.empty() || path[0] != '/') return fail("not an absolute path: " + path);
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return fail("not a file path: " + path);
  std::string file_uri = uri;
  g_free(uri);
  post_to_ui(app, [path, file_uri] {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
      open_folder(folder_of(path));
      return;
    }
    const char* items[] = {file_uri.c_str(), nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_shown,
                           new std::string(folder_of(path)));
    g_object_unref(bus);
  });
  return {};
}

}  // namespace pelk::shell
