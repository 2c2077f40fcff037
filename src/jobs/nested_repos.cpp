#include "jobs/nested_repos.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

using namespace std::chrono_literals;

// Folders named in a refusal; the rest are counted.
constexpr std::size_t kNamedAtMost = 5;
// Bounds of git's listings here: names of some hundred thousand files each.
constexpr std::size_t kMaxListingBytes = std::size_t{64} << 20;
constexpr auto kListingTime = 120s;
// Folders inside an ignored folder looked into, one inside the other: each
// holds a descriptor open while the look is below it.
constexpr int kMaxDepth = 256;

// How every refusal here ends, before what it names.
constexpr std::string_view kForOwn = "a git repository of its own, so nothing was merged: ";

std::string outside_outputs() { return std::string(":(exclude)") + kOutFolder; }

// Paths whose new mode is a gitlink in git's raw diff.
void gitlinks_of(std::string_view raw, std::vector<std::string>& out) {
  for (const RawDiffEntry& e : raw_diff_entries(raw))
    if (e.new_mode == "160000" && e.status != "D") out.emplace_back(e.path);
}

// git's standard output as it wrote it (names are opened, so never altered),
// or why the look cannot go on.
Result<std::string> listing(const std::vector<std::string>& args, const std::string& folder) {
  BoundedGitResult r = run_git_bounded(args, folder, {kMaxListingBytes, os::monotonic_now() + kListingTime});
  if (r.ok) return std::move(r.out);
  std::string said = trim(r.err);
  std::string why = r.cut         ? std::string("it holds too many files")
                    : r.timed_out ? std::string("git took too long")
                                  : said.substr(0, said.find('\n'));
  return fail("git couldn't list its worktree's files to look for " + std::string(kForOwn) + why, ErrorKind::Git);
}

Error cannot_look(std::string_view folder, std::string_view why) {
  return fail("couldn't look through its worktree for " + std::string(kForOwn) + to_valid_utf8(folder) + " (" +
              std::string(why) + ")");
}

// The look through the ignored folders: what is left of its bound, and the
// repositories found.
struct Look {
  std::size_t left = 0;
  std::vector<std::string> found;
  std::string top;  // the ignored folder being looked through, as git named it
};

// Looks through the folder open at `dir`, `rel` its path from the worktree's
// top with a "/" at its end: a `.git` entry of any kind makes it a
// repository, not looked into further; else every folder in it is looked
// through, never through a link.
Status look_through(int dir, std::string& rel, int depth, Look& look) {
  // Only the folders' names are kept while the look is below this one.
  std::vector<std::string> folders;
  {
    Result<std::vector<std::string>> names = os::list_dir_at(dir);
    if (!names) return cannot_look(rel, names.error());
    if (std::find(names->begin(), names->end(), ".git") != names->end()) {
      look.found.push_back(rel.substr(0, rel.size() - 1));
      return {};
    }
    if (names->size() > look.left)
      return fail("its worktree holds too many ignored files to look through them all for " + std::string(kForOwn) +
                  to_valid_utf8(look.top));
    look.left -= names->size();
    for (std::string& name : *names) {
      Result<os::EntryInfo> info = os::entry_at(dir, name);
      if (!info && info.error_kind() == ErrorKind::NotFound) continue;
      if (!info) return cannot_look(rel + name, info.error());
      if (info->kind == os::EntryKind::Dir) folders.push_back(std::move(name));
    }
  }
  for (const std::string& name : folders) {
    std::size_t mark = rel.size();
    rel += name;
    if (rel != kOutFolder) {
      rel += '/';
      if (depth >= kMaxDepth) return cannot_look(rel, "folders nested too deep");
      Result<os::UniqueFd> sub = os::open_dir_at(dir, name);
      if (!sub && sub.error_kind() != ErrorKind::NotFound) return cannot_look(rel, sub.error());
      if (sub) PELK_TRY(look_through(sub->get(), rel, depth + 1, look));
    }
    rel.resize(mark);
  }
  return {};
}

// Repositories inside the worktree's ignored folders. git names an ignored
// folder once, as "folder/", and never what is in it.
Status ignored_repositories(const Worktree& wt, std::size_t max_entries, std::vector<std::string>& found) {
  PELK_ASSIGN_OR_RETURN(std::string ignored, listing({"ls-files", "-z", "--others", "--ignored", "--exclude-standard",
                                                      "--directory", "--", ".", outside_outputs()},
                                                     wt.path));
  std::vector<std::string_view> folders;
  for (std::string_view name : nul_fields(ignored))
    if (name.ends_with('/')) folders.push_back(name);
  std::sort(folders.begin(), folders.end());
  Look look{max_entries, {}, {}};
  std::string_view last;  // the last folder looked through: those inside it were too
  for (std::string_view folder : folders) {
    if (!last.empty() && folder.starts_with(last)) continue;
    last = folder;
    std::string rel(folder);
    // The outputs are carried as files; a parent of theirs that git names
    // whole (an ignored .pelk/) is looked through without them.
    if (rel.starts_with(std::string(kOutFolder) + "/")) continue;
    look.top = rel;
    Result<os::UniqueFd> dir = os::open_dir_below(wt.path, rel, false);
    if (!dir && dir.error_kind() == ErrorKind::NotFound) continue;
    if (!dir) return cannot_look(rel, dir.error());
    PELK_TRY(look_through(dir->get(), rel, 1, look));
  }
  found.insert(found.end(), look.found.begin(), look.found.end());
  return {};
}

}  // namespace

Result<std::vector<std::string>> nested_repositories(const Worktree& wt, std::size_t max_entries) {
  std::vector<std::string> found;
  if (os::is_dir(wt.path)) {
    // git lists a folder that holds a repository of its own as "folder/"
    // among the untracked files, never what is inside it.
    PELK_ASSIGN_OR_RETURN(std::string untracked,
                          listing({"ls-files", "-z", "--others", "--exclude-standard", "--", ".", outside_outputs()},
                                  wt.path));
    for (std::string_view name : nul_fields(untracked))
      if (name.ends_with('/')) found.emplace_back(name.substr(0, name.size() - 1));
    PELK_TRY(ignored_repositories(wt, max_entries, found));
    // A submodule's `ignore` setting, which the job may have written into the
    // worktree's .gitmodules, hides its gitlink from git's diffs.
    PELK_ASSIGN_OR_RETURN(std::string staged,
                          listing({"diff-index", "-z", "--cached", "--no-renames", "--ignore-submodules=none", wt.base,
                                   "--", ".", outside_outputs()},
                                  wt.path));
    gitlinks_of(staged, found);
  } else {
    // A branch that git cannot read is told by the merge itself.
    gitlinks_of(git_stdout({"diff-tree", "-r", "-z", "--no-renames", "--ignore-submodules=none", wt.base, wt.branch,
                            "--", ".", outside_outputs()},
                           wt.repo)
                    .value_or(""),
                found);
  }
  if (!found.empty()) {
    // The submodule paths the base's .gitmodules names.
    std::vector<std::string> listed = gitmodules_paths(wt.repo, wt.base);
    std::set<std::string, std::less<>> submodules(listed.begin(), listed.end());
    std::erase_if(found, [&](const std::string& path) { return submodules.contains(path); });
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::optional<std::string> nested_repository_refusal(const Worktree& worktree, std::size_t max_entries) {
  Result<std::vector<std::string>> nested = nested_repositories(worktree, max_entries);
  if (!nested) return nested.error();
  if (nested->empty()) return std::nullopt;
  std::string named;
  for (std::size_t i = 0; i < nested->size() && i < kNamedAtMost; ++i)
    named += (i ? ", " : "") + to_valid_utf8((*nested)[i]) + "/";
  if (nested->size() > kNamedAtMost) named += fmt::format(" and {} more", nested->size() - kNamedAtMost);
  return "its worktree holds a git repository of its own that isn't a submodule, so nothing was merged: " + named;
}

}  // namespace pelk
