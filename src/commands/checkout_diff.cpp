// The diff of a checkout as a viewer shows it: tracked changes, then the
// untracked files as new files; bounded so that any checkout answers within
// seconds with a few MB. A file too big to diff is named, with its size and
// the git command that shows it, before git reads it; a file's diff too long
// for its share of the byte budget is cut so that both its removed and its
// added lines show; what finds no room left and a git stopped at the deadline
// each leave one line that says what was left out and how to see it all.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include "commands/diff_cut.hpp"
#include "commands/diff_listing.hpp"
#include "commands/viewer.hpp"

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/shell_quote.hpp"

namespace pelk {

namespace {

// The bytes of the pathspecs that leave big files out of one git diff; a
// file past them is still not diffed (git takes it as binary, by its size).
constexpr std::size_t kMaxExcludeBytes = 64 * 1024;
// The untracked names read; far more than the walk needs.
constexpr std::size_t kMaxUntrackedListBytes = std::size_t{1} << 20;
// What git may write of the tracked diff past the budget, in budgets: the
// diff of each file that may be cut is read to its end, so that its added
// lines, which git writes after all the removed ones, can be shown (a dense
// change of a file at the size limit writes some 3 times its size).
constexpr std::size_t kMoreReadBudgets = 3;
// The most a file's diff writes: each line of either side once with one more
// byte, and its hunks' lines.
std::uintmax_t longest_diff(const ChangedFile& f) { return 2 * (f.old_size + f.new_size) + 64 * 1024; }
// The most of the budget one file's diff takes when not all of it fits, and
// the least worth showing of one (less, and the files from there on are left
// out), as parts of the budget.
constexpr std::size_t kFileShare = 4;
constexpr std::size_t kLeastShare = 64;
// The most lines a run of removed, added or unchanged lines keeps in a file's
// diff that is cut: enough to tell what changed, and the other side is near.
constexpr std::size_t kMostRunLines = 1000;

// What the diff may still take.
struct Budget {
  DiffBounds bounds;
  os::Instant deadline;
  std::size_t bytes_left;
  bool stopped = false;  // git ran out of time; nothing more is run

  void spend(std::size_t n) { bytes_left -= std::min(n, bytes_left); }
};

// The most of the budget one file's diff takes when not all of them fit.
std::size_t share_of(const Budget& budget) { return std::max<std::size_t>(budget.bounds.bytes / kFileShare, 1); }

bool plain_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:@%+=,-").find(static_cast<char>(c)) != std::string_view::npos;
}

// One shell word for a command shown to the user (never run here): bare when
// it is plain, in single quotes, or as $'…' with escapes when it holds control
// characters or bytes that are not UTF-8.
std::string shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return plain_word_byte(c); }))
    return std::string(text);
  bool printable = is_valid_utf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
                     return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                   });
  if (printable) return bash_quote(text);
  std::string out = "$'";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'')
      out += fmt::format("\\{}", c);
    else if (b < 0x20 || b >= 0x7f)
      out += fmt::format("\\x{:02x}", b);
    else
      out += c;
  }
  return out + "'";
}

// A path as a pathspec word: one that begins with ":" would be read as magic.
std::string path_word(std::string_view path) {
  return shell_word(path.starts_with(":") ? "./" + std::string(path) : std::string(path));
}

// "8.0 MB"; under a MB, whole KB rounded up ("1 KB" for a few bytes).
std::string size_text(std::uintmax_t bytes) {
  if (bytes >= (1 << 20)) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20));
  return fmt::format("{} KB", (bytes + 1023) / 1024);
}

// The place of a file that is not diffed: its header (a viewer shows it as a
// file's) and one line with what it is, its size, why and the command that
// shows it.
std::string left_out_file(std::string_view from, std::string_view to, std::string_view what, std::uintmax_t size,
                          std::string_view why, std::string_view command) {
  return fmt::format("diff --git a/{} b/{}\n{} of {}, {}: {}\n", to_valid_utf8(from), to_valid_utf8(to), what,
                     size_text(size), why, command);
}

std::string_view what_changed(char status) {
  if (status == 'A') return "new file";
  if (status == 'D') return "deleted file";
  return "changed file";
}

std::string files(std::size_t n) { return fmt::format("{} more file{}", n, n == 1 ? "" : "s"); }

std::size_t count_headers(std::string_view text) {
  std::size_t n = text.starts_with("diff --git ") ? 1 : 0;
  for (std::size_t at = text.find("\ndiff --git "); at != std::string_view::npos;
       at = text.find("\ndiff --git ", at + 1))
    ++n;
  return n;
}

std::string stopped_note(const Budget& budget, std::string_view command) {
  return fmt::format("\n[… git was stopped here after {:g} s; {} shows it all]\n",
                     std::chrono::duration<double>(budget.bounds.time).count(), command);
}

// The diff git wrote, in the budget: whole when it fits. Else file by file in
// git's order: a file's diff whole when it fits both what is left and a
// share of the budget, else cut (cut_file_diff) to the smaller of the two,
// with one line saying so and the command that shows it all; once less than
// is worth showing is left, the files from there on are left out
// (`all_files` false). `diff` is valid UTF-8.
std::string fit_diff(std::string_view diff, const std::string& git_here, Budget& budget, bool& all_files) {
  std::string text;
  if (diff.size() <= budget.bytes_left) {
    text = diff;
    budget.spend(text.size());
    return text;
  }
  const std::size_t share = share_of(budget);
  const std::size_t least = budget.bounds.bytes / kLeastShare;
  for (std::string_view file : split_file_diffs(diff)) {
    std::size_t limit = file.size() > share ? std::min(share, budget.bytes_left) : budget.bytes_left;
    std::string part;
    if (file.size() <= limit) {
      part = file;
    } else {
      std::string command = git_here;
      std::vector<std::string> paths = file_diff_paths(file);
      if (!paths.empty()) command += " --";
      for (const std::string& p : paths) command += " " + path_word(p);
      std::string closing = fmt::format("[… the diff of this file is cut short; {} shows it all]\n", command);
      if (limit < closing.size() || limit - closing.size() < least) {
        all_files = false;
        break;
      }
      part = cut_file_diff(file, limit - closing.size(), kMostRunLines) + closing;
    }
    budget.spend(part.size());
    text += part;
  }
  return text;
}

// The tracked changes against `rev`; big files are left out of git's diff and
// named after it.
std::string tracked_diff(const std::string& folder, const std::string& rev, Budget& budget) {
  DiffListing listing = list_changed_files(folder, rev, budget.deadline);
  const std::string top = listing.top.empty() ? folder : listing.top;
  const std::string git_here = "git -C " + shell_word(top) + " diff " + shell_word(rev);
  // "--" ends the revisions: a file named like the base is no ambiguity. A
  // file over the limit that the listing missed is still not diffed: git
  // takes a file over core.bigFileThreshold for a binary one.
  std::vector<std::string> args = {"-c",   fmt::format("core.bigFileThreshold={}", budget.bounds.file_bytes),
                                   "diff", "--no-color",
                                   rev,    "--"};
  std::string named;
  std::size_t excluded = 0, exclude_bytes = 0;
  // The diffs that may be cut; not knowing every file, as many as can be.
  const std::size_t more_read = budget.bytes_left > SIZE_MAX / (kMoreReadBudgets + 1)
                                    ? SIZE_MAX / (kMoreReadBudgets + 1)
                                    : budget.bytes_left * kMoreReadBudgets;
  std::uintmax_t may_cut = listing.complete ? 0 : more_read;
  for (const ChangedFile& f : listing.files) {
    std::uintmax_t size = std::max(f.old_size, f.new_size);
    if (size <= budget.bounds.file_bytes) {
      if (longest_diff(f) > share_of(budget)) may_cut += longest_diff(f);
      continue;
    }
    ++excluded;
    std::string command = git_here + " --";
    for (const std::string* p : {&f.old_path, &f.path}) {
      if (p->empty()) continue;
      command += " " + path_word(*p);
      if (exclude_bytes >= kMaxExcludeBytes) continue;
      args.push_back(":(top,exclude,literal)" + *p);
      exclude_bytes += args.back().size();
    }
    named += left_out_file(f.old_path.empty() ? f.path : f.old_path, f.path, what_changed(f.status), size,
                           "too big to show here", command);
  }

  const std::size_t read = budget.bytes_left + static_cast<std::size_t>(std::min<std::uintmax_t>(
                                                   {may_cut, more_read, SIZE_MAX - budget.bytes_left}));
  BoundedGitResult diff = run_git_bounded(args, folder, {read, budget.deadline});
  std::string_view got = diff.out;
  if (diff.cut || diff.timed_out)
    got = got.substr(0, got.rfind('\n') == std::string_view::npos ? 0 : got.rfind('\n') + 1);
  bool all_files = true;
  // Made valid before it is measured: each byte that is no UTF-8 becomes a
  // character of three.
  std::string text = fit_diff(to_valid_utf8(got), git_here, budget, all_files);
  if (diff.timed_out) {
    budget.stopped = true;
    text += stopped_note(budget, git_here);
  } else if (diff.cut || !all_files) {
    budget.spend(budget.bytes_left);  // what comes after the files left out is left out too
    std::size_t shown = count_headers(text), diffed = listing.files.size() - excluded;
    std::string what = listing.complete && diffed > shown ? files(diffed - shown) + " left out here"
                                                          : "the rest left out here";
    text += fmt::format("\n[… the diff is cut at {}: {}; {} shows it all]\n", size_text(budget.bounds.bytes), what,
                        git_here);
  }
  return text + diff.err + named;
}

// The untracked, not ignored files of the folder, NUL-separated so that any
// name comes out as it is (no quoting of unusual bytes, no line breaks).
std::vector<std::string> untracked_files(const std::string& folder, Budget& budget) {
  std::vector<std::string> names;
  BoundedGitResult listed = run_git_bounded({"ls-files", "-z", "--others", "--exclude-standard"}, folder,
                                            {kMaxUntrackedListBytes, budget.deadline});
  if (listed.timed_out) budget.stopped = true;
  if (!listed.ok && !listed.cut) return names;
  std::string_view rest = listed.out;
  for (std::size_t end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
    names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (listed.ok && !rest.empty()) names.emplace_back(rest);
  return names;
}

std::string untracked_diffs(const std::string& folder, Budget& budget) {
  std::string text;
  std::size_t shown = 0;
  std::vector<std::string> names = untracked_files(folder, budget);
  if (budget.stopped)
    return stopped_note(budget, "git -C " + shell_word(folder) + " ls-files --others --exclude-standard");
  for (const std::string& name : names) {
    if (shown == kMaxUntrackedDiffs || budget.stopped) break;
    if (name.compare(0, 6, ".pelk/") == 0) continue;
    ++shown;
    const std::string command = "git -C " + shell_word(folder) + " diff --no-index -- /dev/null " + path_word(name);
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(folder) / name, ec);
    if (!ec && size > kMaxUntrackedDiffBytes) {
      text += left_out_file(name, name, "new file", size, "too big to show here", command);
      continue;
    }
    if (!ec && size > budget.bytes_left) {
      text += left_out_file(name, name, "new file", size, "left out here, past the diff's size", command);
      continue;
    }
    // "--" before the paths: a file named "--output=x" is a path, never an
    // option that writes somewhere.
    BoundedGitResult r = run_git_bounded({"diff", "--no-color", "--no-index", "--", "/dev/null", name}, folder,
                                         {budget.bytes_left, budget.deadline});
    if (r.timed_out) {
      budget.stopped = true;
      return text + stopped_note(budget, command);
    }
    if (r.cut) {
      text += left_out_file(name, name, "new file", size, "left out here, past the diff's size", command);
      continue;
    }
    std::string part = to_valid_utf8(r.out) + r.err;
    budget.spend(part.size());
    text += part;
  }
  return text;
}

}  // namespace

std::string checkout_diff_text(const std::string& folder, const std::optional<std::string>& base,
                               const DiffBounds& bounds) {
  Budget budget{bounds, os::monotonic_now() + bounds.time, bounds.bytes};
  std::string text = tracked_diff(folder, base.value_or("HEAD"), budget);
  if (!budget.stopped) text += untracked_diffs(folder, budget);
  return text;
}

}  // namespace pelk
