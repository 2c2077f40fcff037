// The link scheme's registration and start at sign-in, both as desktop entry
// files of the current user.
#include <fmt/format.h>

#include "os/os.hpp"
#include "shell/desktop_entry.hpp"
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

Result<std::string> program_path() {
  PELK_ASSIGN_OR_RETURN(auto exe, os::self_exe());
  const std::string deleted = " (deleted)";
  if (exe.size() >= deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
    return fail("the program file was replaced while running");
  return exe;
}

// enable_autostart writes, autostart_enabled reads and disable_autostart removes the same file,
// all through this one path under the roaming folder.
Result<std::string> autostart_file() {
  auto roaming = os::known_folder(os::KnownFolder::RoamingAppData);
  if (!roaming) return fail("no home folder");
  return os::join(*roaming, "autostart/pelk.desktop");
}

Status write_entry(const std::string& path, const std::string& text) {
  // The parent folders are created first, so the first write into a fresh home folder can succeed.
  auto slash = path.rfind('/');
  if (Status s = os::create_dirs(path.substr(0, slash)); !s) return s;
  return os::write_file_atomic(path, text);
}

}  // namespace

Status register_link_scheme(App& app, const std::string& scheme) {
  PELK_ASSIGN_OR_RETURN(auto exe, program_path());
  auto local = os::known_folder(os::KnownFolder::LocalAppData);
  if (!local) return fail("no home folder");
  // For the scheme "pelk" this writes applications/pelk.desktop, then asks xdg-mime to make that
  // file the default handler of x-scheme-handler/pelk.
  std::string file = scheme + ".desktop";
  // In Exec, %u is the place where the desktop passes the opened link to the program; the program
  // path is put through desktop_exec_quote first.
  std::string text = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Pelk\nExec={} %u\nNoDisplay=true\nTerminal=false\n"
      "MimeType=x-scheme-handler/{};\n",
      desktop_exec_quote(exe), scheme);
  if (Status s = write_entry(os::join(*local, "applications/" + file), text); !s) return s;
  os::SpawnOptions o;
  o.program = "xdg-mime";
  o.args = {"default", file, "x-scheme-handler/" + scheme};
  o.stdout_mode = os::Stdio::Null;
  o.stderr_mode = os::Stdio::Null;
  return os::spawn_detached(o);
}

Result<bool> autostart_enabled(App&) {
  PELK_ASSIGN_OR_RETURN(auto path, autostart_file());
  // At most 1 << 20 bytes are read; when no text comes back, autostart counts as off.
  auto text = os::read_file(path, 1 << 20);
  if (!text) return false;
  // The entry counts as on unless a line begins with either switch-off key; the leading newline
  // keeps a match to the start of a line.
  for (const char* off : {"\nHidden=true", "\nX-GNOME-Autostart-enabled=false"})
    if (text->find(off) != std::string::npos) return false;
  return true;
}

Status enable_autostart(App&) {
  PELK_ASSIGN_OR_RETURN(auto exe, program_path());
  PELK_ASSIGN_OR_RETURN(auto path, autostart_file());
  Status s = write_entry(path, fmt::format("[Desktop Entry]\nType=Application\nName=Pelk\nExec={}\n"
                                           "X-GNOME-Autostart-enabled=true\n",
                                           desktop_exec_quote(exe)));
  // The path goes into the message so the caller sees which file could not be written.
  if (!s) return fail(fmt::format("couldn't write {}: {}", path, s.error()));
  return {};
}

Status disable_autostart(App&) {
  PELK_ASSIGN_OR_RETURN(auto path, autostart_file());
  Status s = os::remove_file(path);
  if (!s) return fail(fmt::format("couldn't remove {}: {}", path, s.error()));
  return {};
}

}  // namespace pelk::shell
