/*
 * Names, creates and writes a job's log file inside the project's log folder. log_file_name builds
 * a stamped name from the title and log_head builds the opening text. create_log writes that head
 * into a file that did not exist before, adding a numeric suffix when the name is taken. open_log
 * then opens the file for appending, and write_log adds text under the file's own lock.
 */
#include "jobs/job_log.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "jobs/outputs_folder.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

std::string log_slug(std::string_view title) {
  std::u32string kept;
  // Lowercases the title and keeps only letters and digits, so "Fix Bug #2" gives "fixbug2"; a
  // title without any gives an empty slug.
  for (char32_t c : to_u32(to_lower(title)))
    if (is_alphabetic(c) || is_numeric(c)) kept += c;
  return from_u32(kept);
}

std::string log_file_name(SysTime now, std::string_view title) {
  return fmt::format("{}-{}.log", file_stamp(now), log_slug(title));
}

std::string log_folder(const Project& project) { return os::join(project.path, kLogFolder); }

std::string log_head(std::string_view command, const std::optional<Worktree>& worktree) {
  std::string head = fmt::format("$ {}\n", command);
  if (worktree)
    head += fmt::format("(in its own worktree on {}: uncommitted edits in your checkout aren't in it)\n",
                        worktree->branch);
  head += '\n';
  return head;
}

CreatedLog create_log(const std::string& folder, const std::string& name, std::string_view head) {
  std::string first = os::join(folder, name);
  // The folder ignores itself: logs never show as untracked in the project.
  if (Status s = os::create_new_file(os::join(folder, ".gitignore"), kIgnoreAll);
      !s && s.error_kind() != ErrorKind::Exists)
    os::log_error("job log", folder, s.failure());
  // "a.log" gives the stem "a", so the later tries are "a-2.log", "a-3.log" and so on.
  std::string stem = name.size() >= 4 && name.ends_with(".log") ? name.substr(0, name.size() - 4) : name;
  // Enough tries for any burst of same-titled jobs within one second.
  for (int n = 1; n <= 10000; ++n) {
    std::string path = n == 1 ? first : os::join(folder, fmt::format("{}-{}.log", stem, n));
    if (os::create_new_file(path, head)) return {path, true};
    // A path that still does not exist means creation failed for another reason than a name clash,
    // so further suffixes would fail the same way.
    if (os::kind_of(path) == os::Kind::Missing) break;  // failed for another reason than the name
  }
  // When no file could be made, the first name comes back marked as not created.
  return {first, false};
}

std::shared_ptr<LogFile> open_log(const std::string& path) {
  Result<os::UniqueFd> fd = os::open_for_append(path);
  if (!fd) return nullptr;
  auto log = std::make_shared<LogFile>();
  log->fd = std::move(*fd);
  return log;
}

void write_log(LogFile* log, std::string_view text) {
  if (!log) return;
  std::lock_guard g(log->lock);
  // A log whose descriptor is closed is skipped, and a failed write is only logged, never reported
  // to the caller.
  if (log->fd) os::log_if_failed("job log", "writing", os::write_all(log->fd.get(), text));
}

}  // namespace pelk
