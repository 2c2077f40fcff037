/*
 * Builds the search paths that jobs get and chooses the shell that runs them. tool_path_from puts
 * the home tool folders ahead of the inherited PATH; find_git_bash_from takes bash from a variable
 * or that PATH, and job_shell_from turns the answer into a JobShell with /bin/sh as fallback. The
 * Windows functions apply the same rules as pure text, with windows_parent climbing from a bash
 * path to its installation folder.
 */
#include "jobs/tool_path.hpp"

#include "base/text.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Earlier entries win a PATH search, so these folders shadow same-named programs on the inherited
// PATH.
constexpr const char* kToolFolders[] = {".local/bin", ".bun/bin", ".cargo/bin", ".volta/bin", ".npm-global/bin"};
constexpr const char* kFallbackPath = "/usr/bin:/bin";

std::string inherited_or_fallback(const std::optional<std::string>& inherited_path) {
  // A PATH that is not valid UTF-8 is dropped whole rather than repaired, unlike the home.
  if (inherited_path && is_valid_utf8(*inherited_path)) return *inherited_path;
  return kFallbackPath;
}

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

std::string windows_join(std::string_view base, std::string_view rest) {
  if (base.empty()) return std::string(rest);
  std::string out(base);
  // A base that already ends in either separator gets none added: "C:\Users\a" and ".bun\bin" give
  // "C:\Users\a\.bun\bin".
  if (!is_windows_separator(out.back())) out += '\\';
  out += rest;
  return out;
}

}  // namespace

std::string tool_path_from(const std::optional<std::string>& home, const std::optional<std::string>& inherited_path) {
  std::string out;
  for (const char* folder : kToolFolders) {
    out += home ? os::join(to_valid_utf8(*home), folder) : std::string(folder);
    out += ':';
  }
  out += inherited_or_fallback(inherited_path);
  return out;
}

std::string tool_path() { return tool_path_from(os::known_folder(os::KnownFolder::Home), os::get_env("PATH")); }

std::optional<std::string> find_git_bash_from(const std::optional<std::string>& bash_path_var,
                                              const std::optional<std::string>& inherited_path) {
  std::optional<std::string> found;
  // A variable that fails any check falls through to the PATH search rather than giving none.
  if (bash_path_var && !bash_path_var->empty() && is_valid_utf8(*bash_path_var) && os::exists(*bash_path_var))
    found = *bash_path_var;
  else
    found = os::find_program("bash", inherited_or_fallback(inherited_path));
  if (!found) return std::nullopt;
  if (!found->empty() && found->front() != '/') {
    auto here = os::current_dir();
    // When the current folder cannot be read, the relative answer is returned as it is.
    if (here) found = os::join(*here, *found);
  }
  return found;
}

std::optional<std::string> find_git_bash() {
  return find_git_bash_from(os::get_env("CLAUDE_CODE_GIT_BASH_PATH"), os::get_env("PATH"));
}

JobShell job_shell_from(const std::optional<std::string>& bash) {
  if (bash) return JobShell{*bash, true};
  return JobShell{kFallbackShell, false};
}

JobShell job_shell() { return job_shell_from(find_git_bash()); }

std::optional<std::string> windows_parent(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // The root part: "\" or "/" alone, or a drive "C:" with an optional separator.
  std::size_t root_end = 0;
  if (path.size() >= 2 && path[1] == ':') root_end = 2;
  // For "C:\Git\cmd\git.exe" the root is "C:\" (root_end 3) and end is 18.
  if (root_end < path.size() && is_windows_separator(path[root_end])) ++root_end;
  // Trailing separators do not make a component.
  std::size_t end = path.size();
  while (end > root_end && is_windows_separator(path[end - 1])) --end;
  if (end <= root_end) return std::nullopt;  // the root itself
  std::size_t cut = end;
  while (cut > root_end && !is_windows_separator(path[cut - 1])) --cut;
  // No separator after the root: "C:\x" gives "C:\", and "x" gives "".
  if (cut <= root_end) return std::string(path.substr(0, root_end));
  std::size_t parent_end = cut - 1;
  while (parent_end > root_end && is_windows_separator(path[parent_end - 1])) --parent_end;
  // The example gives "C:\Git\cmd".
  return std::string(path.substr(0, parent_end));
}

std::string windows_tool_path(const std::optional<std::string>& home, const std::optional<std::string>& roaming,
                              const std::optional<std::string>& git_bash,
                              const std::optional<std::string>& inherited_path) {
  static constexpr const char* kHomeFolders[] = {".local\\bin", ".bun\\bin", ".cargo\\bin", ".volta\\bin"};
  std::string out;
  auto add = [&out](const std::string& entry) {
    out += entry;
    out += ';';
  };
  for (const char* folder : kHomeFolders) add(home ? windows_join(*home, folder) : std::string(folder));
  if (roaming) add(windows_join(*roaming, "npm"));
  if (git_bash) {
    auto parent = windows_parent(*git_bash);
    auto grand = parent ? windows_parent(*parent) : std::nullopt;
    if (grand) {
      add(windows_join(*grand, "cmd"));
      add(windows_join(*grand, "usr\\bin"));
    }
  }
  // The inherited PATH or the fallback comes last, after the final ";".
  out += inherited_or_fallback(inherited_path);
  return out;
}

std::optional<std::string> windows_bash_beside_git(std::string_view git_exe) {
  auto parent = windows_parent(git_exe);
  auto grand = parent ? windows_parent(*parent) : std::nullopt;
  if (!grand) return std::nullopt;
  return windows_join(*grand, "bin\\bash.exe");
}

}  // namespace pelk
