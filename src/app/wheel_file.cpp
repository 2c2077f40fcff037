#include "app/wheel_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "config/wheel_file_text.hpp"
#include "jobs/tool_path.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "state/notify.hpp"

namespace pelk {

namespace {

constexpr const char* kWriteFailed = "couldn't write .pelk.yml";
constexpr const char* kOpenFailed = "couldn't open .pelk.yml";
// How long xdg-open is given to say whether it opened the file.
constexpr std::chrono::seconds kOpenerAnswerTime{3};

// Creates the file; true when it is there now (created, or some entry of that
// name appeared meanwhile, a dangling link included, which is never followed).
bool create_wheel_file(shell::App& app, const std::string& path, const Project& project) {
  auto text = wheel_file_text(project);
  if (!text) {
    notify(app, kWriteFailed, text.error());
    return false;
  }
  Status s = os::create_new_file(path, *text);
  if (s || s.error_kind() == ErrorKind::Exists) return true;
  notify(app, kWriteFailed, s.error());
  return false;
}

// Nothing opened the file: the file manager shows it, and the user is told
// where it is (whether a file manager answered is not known here).
void reveal_and_tell(shell::App& app, const std::string& path) {
  os::log_if_failed("edit wheel", "showing " + path, shell::reveal_in_folder(app, path));
  notify(app, kOpenFailed, path);
}

}  // namespace

void open_with_desktop(shell::App& app, const std::string& path) noexcept {
  std::optional<std::string> opener = os::find_program("xdg-open", tool_path());
  if (!opener) {
    reveal_and_tell(app, path);
    return;
  }
  os::SpawnOptions opts;
  opts.program = *opener;
  opts.args = {path};
  opts.stdout_mode = os::Stdio::Null;
  opts.stderr_mode = os::Stdio::Null;
  Result<os::Child> child = os::spawn_process(opts);
  if (!child) {
    reveal_and_tell(app, path);
    return;
  }
  // xdg-open answers once it has handed the file on, but with some openers it
  // stays as long as the program it started. Its answer is waited for a
  // while on this thread (the command worker, never the UI thread); one still
  // running then has opened something, and is left to end on its own.
  const auto deadline = std::chrono::steady_clock::now() + kOpenerAnswerTime;
  for (;;) {
    Result<std::optional<int>> code = os::exit_code_if_done(child->pid);
    if (!code || *code) {
      os::reap(child->pid);
      if (!code || **code != 0) reveal_and_tell(app, path);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  try {
    std::thread([pid = child->pid] { os::reap(pid); }).detach();
  } catch (...) {
    // No thread for the reaper: xdg-open stays a zombie once it ends.
    os::caught_exception("xdg-open reaper");
  }
}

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
  open_with_desktop(app, path);
}

}  // namespace pelk
