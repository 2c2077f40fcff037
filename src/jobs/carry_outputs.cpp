#include "jobs/carry_outputs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/outputs_folder.hpp"
#include "jobs/worktree.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

using os::EntryInfo;
using os::EntryKind;

// Deeper folders than this are not carried (each level holds a descriptor).
constexpr int kMaxDepth = 64;
// Names tried beside a clashing entry.
constexpr int kMaxAside = 10000;
// Entries named in a refusal; the rest are counted.
constexpr std::size_t kNamedAtMost = 5;

std::string below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// A path as the user finds it in the checkout.
std::string shown(const std::string& rel) { return to_valid_utf8(std::string(kOutFolder) + "/" + rel); }

// The folder's entries in name order, so that a refusal reads the same each time.
Result<std::vector<std::string>> sorted_entries(int dir) {
  PELK_ASSIGN_OR_RETURN(std::vector<std::string> names, os::list_dir_at(dir));
  std::sort(names.begin(), names.end());
  return names;
}

// The program's own ignore file at the top of a .pelk/out folder: no output.
bool is_ignore_file(int dir, const std::string& rel, const std::string& name) {
  if (!rel.empty() || name != ".gitignore") return false;
  Result<os::UniqueFd> fd = os::open_file_at(dir, name);
  if (!fd) return false;
  char buf[8];
  long n = os::read_some(fd->get(), buf, sizeof buf);
  return n >= 0 && std::string_view(buf, static_cast<std::size_t>(n)) == kIgnoreAll;
}

// What the job's .pelk/out holds that cannot be carried, as "path (why)";
// `any` tells whether it holds an output at all.
struct Survey {
  std::vector<std::string> refused;
  bool any = false;
};

void survey(int dir, const std::string& rel, int depth, Survey& out) {
  Result<std::vector<std::string>> names = sorted_entries(dir);
  if (!names) {
    out.refused.push_back(fmt::format("{} ({})", shown(rel), names.error()));
    return;
  }
  for (const std::string& name : *names) {
    std::string path = below(rel, name);
    auto refuse = [&](const std::string& why) { out.refused.push_back(fmt::format("{} ({})", shown(path), why)); };
    Result<EntryInfo> info = os::entry_at(dir, name);
    if (!info) {
      refuse(info.error());
      continue;
    }
    if (is_ignore_file(dir, rel, name)) continue;
    out.any = true;
    if (info->kind == EntryKind::File) {
      if (Result<os::UniqueFd> fd = os::open_file_at(dir, name); !fd) refuse(fd.error());
    } else if (info->kind == EntryKind::Link) {
      if (Result<std::string> target = os::read_link_at(dir, name); !target) refuse(target.error());
    } else if (info->kind == EntryKind::Other) {
      refuse("not a regular file");
    } else if (depth + 1 >= kMaxDepth) {
      refuse("folders nested too deep");
    } else if (Result<os::UniqueFd> sub = os::open_dir_at(dir, name); !sub) {
      refuse(sub.error());
    } else {
      survey(sub->get(), path, depth + 1, out);
    }
  }
}

std::string refusal(const std::vector<std::string>& refused) {
  std::string named;
  for (std::size_t i = 0; i < refused.size() && i < kNamedAtMost; ++i) named += (i ? ", " : "") + refused[i];
  if (refused.size() > kNamedAtMost) named += fmt::format(" and {} more", refused.size() - kNamedAtMost);
  return "some of its outputs can't be carried into your checkout, so nothing was merged: " + named;
}

Status carry_tree(int from, int to, const std::string& rel, int depth);

// The entry `name` of `from` as the new entry `as` of `to`.
Status place(int from, int to, const std::string& rel, const std::string& name, const EntryInfo& info,
             const std::string& as, int depth) {
  if (info.kind == EntryKind::Link) {
    PELK_ASSIGN_OR_RETURN(std::string target, os::read_link_at(from, name));
    return os::make_link_at(target, to, as);
  }
  if (info.kind == EntryKind::Dir) {
    PELK_TRY(os::make_dir_at(to, as));
    PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_dir_at(from, name));
    PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::open_dir_at(to, as));
    return carry_tree(src.get(), dst.get(), below(rel, name), depth + 1);
  }
  if (info.kind != EntryKind::File) return fail("not a regular file");
  PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_file_at(from, name));
  PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::create_file_at(to, as, info.mode & 0777));
  Status copied = os::copy_contents(src.get(), dst.get());
  if (copied) copied = os::set_modified(dst.get(), info.modified_ns);
  if (copied) copied = dst.close();
  if (!copied) os::log_if_failed("carry outputs", "removing a half copy", os::remove_file_at(to, as));
  return copied;
}

// The job's entry beside the checkout's, under the first free "<name>.~N~".
Result<std::string> place_aside(int from, int to, const std::string& rel, const std::string& name,
                                const EntryInfo& info, int depth) {
  for (int n = 1; n <= kMaxAside; ++n) {
    std::string aside = fmt::format("{}.~{}~", name, n);
    if (os::entry_at(to, aside)) continue;
    Status put = place(from, to, rel, name, info, aside, depth);
    if (put) return aside;
    if (put.error_kind() != ErrorKind::Exists) return put.failure();
  }
  return fail("no free name beside it");
}

Result<bool> same_file(int from, int to, const std::string& name) {
  PELK_ASSIGN_OR_RETURN(os::UniqueFd a, os::open_file_at(from, name));
  PELK_ASSIGN_OR_RETURN(os::UniqueFd b, os::open_file_at(to, name));
  return os::same_contents(a.get(), b.get());
}

Status carry_entry(int from, int to, const std::string& rel, const std::string& name, const EntryInfo& info,
                   int depth) {
  Result<EntryInfo> there = os::entry_at(to, name);
  if (!there && there.error_kind() != ErrorKind::NotFound) return there.failure();
  if (!there) {
    Status put = place(from, to, rel, name, info, name, depth);
    if (put.error_kind() != ErrorKind::Exists) return put;
    there = os::entry_at(to, name);  // made meanwhile: a clash after all
    if (!there) return there.failure();
  }
  if (info.kind == EntryKind::Dir && there->kind == EntryKind::Dir) {
    PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_dir_at(from, name));
    PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::open_dir_at(to, name));
    return carry_tree(src.get(), dst.get(), below(rel, name), depth + 1);
  }
  bool both_files = info.kind == EntryKind::File && there->kind == EntryKind::File;
  if (both_files && info.size == there->size) {
    PELK_ASSIGN_OR_RETURN(bool same, same_file(from, to, name));
    if (same) return {};
  }
  if (info.kind == EntryKind::Link && there->kind == EntryKind::Link) {
    Result<std::string> ours = os::read_link_at(from, name);
    Result<std::string> theirs = os::read_link_at(to, name);
    if (ours && theirs && *ours == *theirs) return {};
  }
  PELK_ASSIGN_OR_RETURN(std::string aside, place_aside(from, to, rel, name, info, depth));
  // The newer of two files takes the name; the swap is one step, so the name
  // never stands empty.
  if (both_files && info.modified_ns >= there->modified_ns)
    os::log_if_failed("carry outputs", "putting the newer " + shown(below(rel, name)) + " under its name",
                      os::exchange_at(to, name, aside));
  return {};
}

Status carry_tree(int from, int to, const std::string& rel, int depth) {
  if (depth >= kMaxDepth) return fail(shown(rel) + ": folders nested too deep");
  PELK_ASSIGN_OR_RETURN(std::vector<std::string> names, sorted_entries(from));
  for (const std::string& name : names) {
    if (is_ignore_file(from, rel, name)) continue;
    Result<EntryInfo> info = os::entry_at(from, name);
    Status carried = info ? carry_entry(from, to, rel, name, *info, depth) : Status(info.failure());
    // An error names the entry it happened at, once: a folder's error from
    // further down names itself already.
    if (!carried && carried.error().starts_with(shown(""))) return carried;
    if (!carried) return fail(shown(below(rel, name)) + ": " + carried.error(), carried.error_kind());
  }
  return {};
}

}  // namespace

Status keep_outputs_off_branch(const Worktree& worktree, const std::string& message) {
  if (!os::is_dir(worktree.path)) return {};
  if (run_git({"diff", "--quiet", worktree.base, "HEAD", "--", kOutFolder}, worktree.path).ok) return {};
  GitResult reset = run_git({"reset", "-q", worktree.base, "--", kOutFolder}, worktree.path);
  if (!reset.ok) return fail("git couldn't keep its outputs out of the merge: " + trim(reset.text), ErrorKind::Git);
  WorktreeCommit done = commit_worktree(worktree, message);
  if (done.failure) return fail("git couldn't keep its outputs out of the merge: " + *done.failure, ErrorKind::Git);
  return {};
}

Status carry_outputs(const Worktree& worktree) {
  Result<os::UniqueFd> from = os::open_dir_below(worktree.path, kOutFolder, false);
  if (!from) {
    // No outputs, or a link the job left there: what it points at is not in
    // the worktree and stays where it is.
    if (from.error_kind() != ErrorKind::NotFound)
      os::log_error("carry outputs", worktree.path + "/" + kOutFolder, from.failure());
    return {};
  }
  Survey found;
  survey(from->get(), "", 0, found);
  if (!found.refused.empty()) return fail(refusal(found.refused));
  if (!found.any) return {};
  Result<os::UniqueFd> to = open_outputs_folder(worktree.repo);
  if (!to) return fail("its outputs can't be carried into your checkout, so nothing was merged: " + to.error());
  Status carried = carry_tree(from->get(), to->get(), "", 0);
  if (!carried)
    return fail("its outputs couldn't all be carried into your checkout, so nothing was merged: " + carried.error());
  return {};
}

}  // namespace pelk
