#include "jobs/nested_repos.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Folders named in a refusal; the rest are counted.
constexpr std::size_t kNamedAtMost = 5;

std::vector<std::string_view> nul_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return fields;
}

std::string outside_outputs() { return std::string(":(exclude)") + kOutFolder; }

// The submodule paths the base's .gitmodules names.
std::set<std::string, std::less<>> submodule_paths(const Worktree& wt) {
  std::set<std::string, std::less<>> paths;
  std::string listed = git_stdout({"config", "-z", "--blob", wt.base + ":.gitmodules", "--get-regexp",
                                   R"(^submodule\..*\.path$)"},
                                  wt.repo)
                           .value_or("");
  // Each entry is "<key>\n<value>".
  for (std::string_view entry : nul_fields(listed)) {
    std::size_t feed = entry.find('\n');
    if (feed != std::string_view::npos) paths.emplace(entry.substr(feed + 1));
  }
  return paths;
}

// Paths whose new mode is a gitlink in git's raw diff (-z, no renames):
// ":<old mode> <new mode> <old id> <new id> <status>" then the path.
void gitlinks_of(std::string_view raw, std::vector<std::string>& out) {
  std::vector<std::string_view> fields = nul_fields(raw);
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    std::string_view meta = fields[i];
    if (meta.empty() || meta.front() != ':') continue;
    std::string_view path = fields[++i];
    std::size_t space = meta.find(' ');
    if (space != std::string_view::npos && meta.substr(space + 1, 6) == "160000" && !meta.ends_with(" D"))
      out.emplace_back(path);
  }
}

}  // namespace

std::vector<std::string> nested_repositories(const Worktree& wt) {
  std::vector<std::string> found;
  if (os::is_dir(wt.path)) {
    // git lists a folder that holds a repository of its own as "folder/"
    // among the untracked files, never what is inside it.
    std::string untracked = git_stdout({"ls-files", "-z", "--others", "--exclude-standard", "--", ".",
                                        outside_outputs()},
                                       wt.path)
                                .value_or("");
    for (std::string_view name : nul_fields(untracked))
      if (name.ends_with('/')) found.emplace_back(name.substr(0, name.size() - 1));
    gitlinks_of(git_stdout({"diff-index", "-z", "--cached", "--no-renames", wt.base, "--", ".", outside_outputs()},
                           wt.path)
                    .value_or(""),
                found);
  } else {
    gitlinks_of(git_stdout({"diff-tree", "-r", "-z", "--no-renames", wt.base, wt.branch, "--", ".", outside_outputs()},
                           wt.repo)
                    .value_or(""),
                found);
  }
  if (!found.empty()) {
    std::set<std::string, std::less<>> submodules = submodule_paths(wt);
    std::erase_if(found, [&](const std::string& path) { return submodules.contains(path); });
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::optional<std::string> nested_repository_refusal(const Worktree& worktree) {
  std::vector<std::string> nested = nested_repositories(worktree);
  if (nested.empty()) return std::nullopt;
  std::string named;
  for (std::size_t i = 0; i < nested.size() && i < kNamedAtMost; ++i)
    named += (i ? ", " : "") + to_valid_utf8(nested[i]) + "/";
  if (nested.size() > kNamedAtMost) named += fmt::format(" and {} more", nested.size() - kNamedAtMost);
  return "its worktree holds a git repository of its own that isn't a submodule, so nothing was merged: " + named;
}

}  // namespace pelk
