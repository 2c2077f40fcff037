// Showing a file in the file manager: the FileManager1 D-Bus interface selects
// the item; without one, the item's folder is opened with xdg-open. Both are
// asynchronous and their failures are not reported.
#include "os/log.hpp"
#include "os/os.hpp"
#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"

namespace pelk::shell {

namespace {

// Runs xdg-open detached with its output discarded; a failure to spawn it is only logged under
// "reveal" and never reaches the caller.
void open_folder(const std::string& folder) {
  os::SpawnOptions o;
  o.program = "xdg-open";
  o.args = {folder};
  o.stdout_mode = os::Stdio::Null;
  o.stderr_mode = os::Stdio::Null;
  os::log_if_failed("reveal", "xdg-open " + folder, os::spawn_detached(o));
}

// A folder stands for itself; for anything else the text before the last slash is taken, so
// "/home/u/notes.txt" gives "/home/u" and "/notes.txt" (slash at 0) gives "/"; reveal_in_folder
// has already made sure the path starts with a slash.
std::string folder_of(const std::string& path) {
  if (os::is_dir(path)) return path;
  auto slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The answer is taken only so that it is released. Any D-Bus error, such as no file manager owning
// the name or the 5000 ms timeout running out, falls back to opening the folder worked out when
// the call was made.
void on_shown(GObject* bus, GAsyncResult* res, std::string& folder) {
  GError* raw = nullptr;
  auto answer = Owned<GVariant, VariantRefs>::take(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, &raw));
  OwnedError err{raw};
  if (err) open_folder(folder);
}

}  // namespace

Status reveal_in_folder(App& app, const std::string& path) {
  if (path.empty() || path[0] != '/') return fail("not an absolute path: " + path);
  OwnedText uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  if (!uri) return fail("not a file path: " + path);
  std::string file_uri = uri.get();
  // The lambda holds copies of both strings because it runs later on the UI thread; the caller
  // gets success before anything has been shown.
  post_to_ui(app, [path, file_uri] {
    auto bus = Owned<GDBusConnection>::take(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
      open_folder(folder_of(path));
      return;
    }
    const char* items[] = {file_uri.c_str(), nullptr};
    // ShowItems takes an array of file URIs and a startup id, which is empty here; the folder
    // rides along as the callback's data for the fallback.
    call_async<on_shown>(g_dbus_connection_call, folder_of(path), bus.get(), "org.freedesktop.FileManager1",
                         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr);
  });
  return {};
}

}  // namespace pelk::shell
