#include "jobs/nested_repos.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Folders inside an ignored folder looked into, one inside the other: each
// holds a descriptor open while the look is below it.
constexpr int kMaxDepth = 256;

// How every refusal here ends, before what it names.
constexpr std::string_view kForOwn = "a git repository of its own, so nothing was merged: ";

Error cannot_list(const std::string& why) {
  return fail("git couldn't list its worktree's files to look for " + std::string(kForOwn) + why, ErrorKind::Git);
}

std::string outside_outputs() { return std::string(":(exclude)") + kOutFolder; }

// Paths whose new mode is a gitlink in git's raw diff.
void gitlinks_of(std::string_view raw, std::vector<std::string>& out) {
  for (const RawDiffEntry& e : raw_diff_entries(raw))
    if (e.new_mode == "160000" && e.status != "D") out.emplace_back(e.path);
}

// git's standard output as it wrote it (names are opened, so never altered),
// or why the look cannot go on.
Result<std::string> listing(const std::vector<std::string>& args, const std::string& folder) {
  BoundedGitResult r = run_git_bounded(args, folder, listing_bounds());
  if (r.ok) return std::move(r.out);
  return cannot_list(bounded_failure(r));
}

Error cannot_look(std::string_view folder, std::string_view why) {
  return fail("couldn't look through its worktree for " + std::string(kForOwn) + to_valid_utf8(folder) + " (" +
              std::string(why) + ")");
}

// A git directory holds HEAD (a file or a link) and the folders objects/ and
// refs/: what git itself looks for in one, bare or not.
struct GitDirNames {
  bool head = false, objects = false, refs = false;
  void note(std::string_view name, os::EntryKind kind) {
    if (name == "HEAD") head = kind != os::EntryKind::Dir;
    if (name == "objects") objects = kind == os::EntryKind::Dir;
    if (name == "refs") refs = kind == os::EntryKind::Dir;
  }
  bool complete() const { return head && objects && refs; }
};

bool is_git_dir(int dir) {
  GitDirNames names;
  for (const char* name : {"HEAD", "objects", "refs"})
    if (Result<os::EntryInfo> info = os::entry_at(dir, name)) names.note(name, info->kind);
  return names.complete();
}

// A look through folders: what is left of its bound, and what it found.
struct Look {
  std::size_t left = 0;
  // Whether a repository ends the look at its folder (for the merge), or is
  // looked through like any folder.
  bool stop_at_repositories = true;
  std::string_view skip;                // a path, from the repository's top, left out
  std::string shown;                    // the repository's path from the worktree's top, "/" at its end
  std::string top;                      // the ignored folder being looked through, as named
  std::vector<std::string> found;       // repositories, from the worktree's top
  std::vector<std::string> unreadable;  // folders the user may not read or search, "/" at their end

  // A path from the repository's top as named from the worktree's.
  std::string at(std::string_view rel, std::string_view more = {}) const {
    std::string path = shown;
    path += rel;
    path += more;
    return path;
  }
};

// Looks through the folder open at `dir`, `rel` its path from the
// repository's top with a "/" at its end: a `.git` entry of any kind, or
// being a git directory itself, makes it a repository, not looked into
// further; else every folder in it is looked through, never through a link.
// A folder the user may not read or search is noted and left: git cannot
// remove anything in it either.
Status look_through(int dir, std::string& rel, int depth, Look& look) {
  // Only the folders' names are kept while the look is below this one.
  std::vector<std::string> folders;
  {
    Result<std::vector<std::string>> names = os::list_dir_at(dir);
    if (!names && names.error_kind() == ErrorKind::Denied) {
      look.unreadable.push_back(look.at(rel));
      return {};
    }
    if (!names) return cannot_look(look.at(rel), names.error());
    auto found_here = [&] { look.found.push_back(look.at(std::string_view(rel).substr(0, rel.size() - 1))); };
    if (look.stop_at_repositories && std::find(names->begin(), names->end(), ".git") != names->end()) {
      found_here();
      return {};
    }
    if (names->size() > look.left)
      return fail("its worktree holds too many ignored files to look through them all for " + std::string(kForOwn) +
                  to_valid_utf8(look.top));
    look.left -= names->size();
    GitDirNames git_dir;
    for (std::string& name : *names) {
      Result<os::EntryInfo> info = os::entry_at(dir, name);
      if (!info && info.error_kind() == ErrorKind::NotFound) continue;
      // Listed but not searchable: nothing in it can be reached.
      if (!info && info.error_kind() == ErrorKind::Denied) {
        look.unreadable.push_back(look.at(rel));
        return {};
      }
      if (!info) return cannot_look(look.at(rel, name), info.error());
      git_dir.note(name, info->kind);
      if (info->kind == os::EntryKind::Dir) folders.push_back(std::move(name));
    }
    if (look.stop_at_repositories && git_dir.complete()) {
      found_here();
      return {};
    }
  }
  for (const std::string& name : folders) {
    std::size_t mark = rel.size();
    rel += name;
    if (rel != look.skip) {
      rel += '/';
      if (depth >= kMaxDepth) return cannot_look(look.at(rel), "folders nested too deep");
      Result<os::UniqueFd> sub = os::open_dir_at(dir, name);
      if (!sub && sub.error_kind() == ErrorKind::Denied)
        look.unreadable.push_back(look.at(rel));
      else if (!sub && sub.error_kind() != ErrorKind::NotFound)
        return cannot_look(look.at(rel), sub.error());
      if (sub) PELK_TRY(look_through(sub->get(), rel, depth + 1, look));
    }
    rel.resize(mark);
  }
  return {};
}

// Opens a folder below the repository's top for the look; none, and nothing
// to look at, when it is gone or the user may not reach it (noted).
Result<std::optional<os::UniqueFd>> open_for_look(const std::string& folder, const std::string& rel, Look& look) {
  Result<os::UniqueFd> dir = os::open_dir_below(folder, rel, false);
  if (dir) return std::optional<os::UniqueFd>(std::move(*dir));
  if (dir.error_kind() == ErrorKind::NotFound) return std::optional<os::UniqueFd>();
  if (dir.error_kind() == ErrorKind::Denied) {
    look.unreadable.push_back(look.at(rel, "/"));
    return std::optional<os::UniqueFd>();
  }
  return cannot_look(look.at(rel, "/"), dir.error());
}

// The folders that hold the ignored entries, each of their parents too, from
// the repository's top ("" for the top itself left out).
std::set<std::string_view> holders_of(const std::vector<std::string_view>& entries) {
  std::set<std::string_view> holders;
  for (std::string_view entry : entries) {
    std::string_view path = entry.ends_with('/') ? entry.substr(0, entry.size() - 1) : entry;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1))
      if (!holders.insert(path.substr(0, slash)).second) break;  // and its parents, already there
  }
  return holders;
}

// Repositories inside the ignored folders of the repository whose working
// folder is `folder`, and git directories whose objects alone are ignored.
// git names an ignored folder once, as "folder/", and never what is in it.
Status ignored_repositories(const std::string& folder, bool top, Look& look) {
  std::vector<std::string> args = {"ls-files",           "-z",          "--others", "--ignored",
                                   "--exclude-standard", "--directory", "--",       "."};
  if (top) args.push_back(outside_outputs());
  PELK_ASSIGN_OR_RETURN(std::string ignored, listing(args, folder));
  std::vector<std::string_view> entries = nul_fields(ignored);
  // A git directory that is not ignored itself, but whose objects are, shows
  // only as the folder holding them.
  for (std::string_view holder : holders_of(entries)) {
    std::string rel(holder);
    PELK_ASSIGN_OR_RETURN(std::optional<os::UniqueFd> dir, open_for_look(folder, rel, look));
    if (dir && is_git_dir(dir->get())) look.found.push_back(look.at(rel));
  }
  std::vector<std::string_view> folders;
  for (std::string_view name : entries)
    if (name.ends_with('/')) folders.push_back(name);
  std::sort(folders.begin(), folders.end());
  std::string_view last;  // the last folder looked through: those inside it were too
  for (std::string_view name : folders) {
    if (!last.empty() && name.starts_with(last)) continue;
    last = name;
    std::string rel(name);
    // The outputs are carried as files; a parent of theirs that git names
    // whole (an ignored .pelk/) is looked through without them.
    if (top && rel.starts_with(std::string(kOutFolder) + "/")) continue;
    look.top = look.at(rel);
    PELK_ASSIGN_OR_RETURN(std::optional<os::UniqueFd> dir, open_for_look(folder, rel.substr(0, rel.size() - 1), look));
    if (dir) PELK_TRY(look_through(dir->get(), rel, 1, look));
  }
  return {};
}

// The look through ignored folders of the repository at `folder`, then of
// each submodule checked out in it: a submodule keeps its own ignored files,
// and they go with the worktree too.
Status ignored_everywhere(const std::string& folder, const std::string& shown, int depth, Look& look) {
  look.shown = shown;
  look.skip = depth == 0 ? std::string_view(kOutFolder) : std::string_view();
  PELK_TRY(ignored_repositories(folder, depth == 0, look));
  Result<std::vector<std::string>> submodules = checked_out_submodules(folder);
  if (!submodules) return cannot_list(submodules.error());
  for (const std::string& sub : *submodules) {
    if (depth == 0 && (sub == kOutFolder || sub.starts_with(std::string(kOutFolder) + "/"))) continue;
    if (depth + 1 >= kMaxSubmoduleDepth) return cannot_look(shown + sub + "/", "submodules nested too deep");
    PELK_TRY(ignored_everywhere(os::join(folder, sub), shown + sub + "/", depth + 1, look));
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> nested_repositories(const Worktree& wt, std::size_t max_entries) {
  // Repositories git does not track in the worktree at all, and gitlinks the
  // job's changes add or change. Only a gitlink can be a submodule of the
  // project: a submodule's folder the job no longer tracks is a repository
  // of its own, and no merge carries its commits.
  std::vector<std::string> found, gitlinks;
  if (os::is_dir(wt.path)) {
    // git lists a folder that holds a repository of its own as "folder/"
    // among the untracked files, never what is inside it.
    PELK_ASSIGN_OR_RETURN(std::string untracked,
                          listing({"ls-files", "-z", "--others", "--exclude-standard", "--", ".", outside_outputs()},
                                  wt.path));
    for (std::string_view name : nul_fields(untracked))
      if (name.ends_with('/')) found.emplace_back(name.substr(0, name.size() - 1));
    Look look;
    look.left = max_entries;
    PELK_TRY(ignored_everywhere(wt.path, "", 0, look));
    found.insert(found.end(), look.found.begin(), look.found.end());
    // A submodule's `ignore` setting, which the job may have written into the
    // worktree's .gitmodules, hides its gitlink from git's diffs.
    PELK_ASSIGN_OR_RETURN(std::string staged,
                          listing({"diff-index", "-z", "--cached", "--no-renames", "--ignore-submodules=none", wt.base,
                                   "--", ".", outside_outputs()},
                                  wt.path));
    gitlinks_of(staged, gitlinks);
  } else {
    // A branch that git cannot read is told by the merge itself.
    gitlinks_of(git_stdout({"diff-tree", "-r", "-z", "--no-renames", "--ignore-submodules=none", wt.base, wt.branch,
                            "--", ".", outside_outputs()},
                           wt.repo)
                    .value_or(""),
                gitlinks);
  }
  if (!gitlinks.empty()) {
    // The submodule paths the base's .gitmodules names.
    std::vector<std::string> listed = gitmodules_paths(wt.repo, wt.base);
    std::set<std::string, std::less<>> submodules(listed.begin(), listed.end());
    std::erase_if(gitlinks, [&](const std::string& path) { return submodules.contains(path); });
    found.insert(found.end(), gitlinks.begin(), gitlinks.end());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::optional<std::string> nested_repository_refusal(const Worktree& worktree, std::size_t max_entries) {
  Result<std::vector<std::string>> nested = nested_repositories(worktree, max_entries);
  if (!nested) return nested.error();
  if (nested->empty()) return std::nullopt;
  for (std::string& path : *nested) path = to_valid_utf8(path) + "/";
  return "its worktree holds a git repository of its own that isn't a submodule, so nothing was merged: " +
         few_named(*nested);
}

std::vector<std::string> unreadable_folders(const std::string& folder, std::size_t max_entries) {
  Look look;
  look.left = max_entries;
  look.stop_at_repositories = false;
  look.top = "./";
  Result<os::UniqueFd> dir = os::open_dir_below(folder, "", false);
  std::string rel;
  Status looked = dir ? look_through(dir->get(), rel, 1, look) : Status(dir.failure());
  // What was found before the look had to stop is still so.
  os::log_if_failed("worktree", "looking for what can't be read in " + folder, looked);
  return look.unreadable;
}

}  // namespace pelk
