#include "jobs/git.hpp"

#include <string_view>

#include "base/text.hpp"
#include "jobs/tool_path.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// git on the tool path, made absolute; the bare name (the system's own search)
// when it is not there.
std::string git_program(const std::string& path) {
  auto found = os::find_program("git", path);
  if (!found) return "git";
  if (!found->empty() && found->front() != '/') {
    auto here = os::current_dir();
    if (here) return os::join(*here, *found);
  }
  return *found;
}

}  // namespace

std::vector<std::string> git_environment(const std::vector<std::string>& base, const std::string& path) {
  return os::env_with(base, {{"PATH", path}, {"GIT_TERMINAL_PROMPT", "0"}});
}

GitResult run_git(const std::vector<std::string>& args, const std::string& folder) {
  try {
    std::string path = tool_path();
    os::SpawnOptions opts;
    opts.program = git_program(path);
    opts.args = args;
    opts.cwd = folder;
    opts.env = git_environment(os::environ_list(), path);
    opts.stdin_mode = os::Stdio::Null;
    opts.stdout_mode = os::Stdio::Pipe;
    opts.stderr_mode = os::Stdio::Pipe;
    opts.new_session = true;
    auto done = os::run_capture(opts);
    if (!done) return GitResult{false, done.error()};
    GitResult r;
    r.ok = done->code == 0;
    r.text = to_valid_utf8(done->out);
    r.text += to_valid_utf8(done->err);
    return r;
  } catch (...) {
    return GitResult{false, "out of memory"};
  }
}

std::optional<std::string> git_output(const std::string& arg1, const std::string& arg2, const std::string& folder) {
  GitResult r = run_git({arg1, arg2}, folder);
  if (!r.ok) return std::nullopt;
  std::string text = trim(r.text);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace pelk
