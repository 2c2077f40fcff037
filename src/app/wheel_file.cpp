#include "app/wheel_file.hpp"

#include <cerrno>
#include <cstring>

#include "config/wheel_file_text.hpp"
#include "jobs/tool_path.hpp"
#include "os/os.hpp"
#include "state/notify.hpp"

namespace pelk {

namespace {

constexpr const char* kWriteFailed = "couldn't write .pelk.yml";

// Creates the file; true when it is there now (created, or some entry of that
// name appeared meanwhile, a dangling link included, which is never followed).
bool create_wheel_file(shell::App& app, const std::string& path, const Project& project) {
  auto text = wheel_file_text(project);
  if (!text) {
    notify(app, kWriteFailed, text.error());
    return false;
  }
  Status s = os::create_new_file(path, *text);
  if (s || s.error() == std::strerror(EEXIST)) return true;
  notify(app, kWriteFailed, s.error());
  return false;
}

}  // namespace

Status open_in_editor(const std::string& path) {
  std::optional<std::string> found;
  for (const char* name : kEditors)
    if ((found = os::find_program(name, tool_path()))) break;
  if (!found) return fail("install cursor, vs code or zed");
  os::SpawnOptions opts;
  opts.program = *found;
  opts.args = {path.compare(0, 1, "-") == 0 ? "./" + path : path};
  return os::spawn_detached(opts);
}

void write_wheel_file(shell::App& app, const Project& project) {
  std::string path = os::join(project.path, ".pelk.yml");
  if (!os::exists(path) && !create_wheel_file(app, path, project)) return;
  if (open_in_editor(path)) return;
  (void)shell::reveal_in_folder(app, path);
}

}  // namespace pelk
