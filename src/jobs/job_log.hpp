// A background job's log file: where it lives, its name, its head, and the
// shared handle the job's readers and waiter append through.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "config/project.hpp"
#include "jobs/job.hpp"
#include "os/os.hpp"

namespace pelk {

// The title lower-cased, keeping only letters and numbers (Unicode Alphabetic,
// Nd, Nl, No): "Fix the README" gives "fixthereadme".
std::string log_slug(std::string_view title);

// "<UTC %Y-%m-%dT%H-%M-%S>-<log slug>.log".
std::string log_file_name(SysTime now, std::string_view title);

// The logs' folder below the project's folder.
inline constexpr std::string_view kLogFolder = ".pelk/out/logs";

// <project>/.pelk/out/logs: the project's folder, also for worktree jobs.
std::string log_folder(const Project& project);

// "$ <command>\n", then for a worktree job the line about its branch, then an
// empty line. It is also the job's whole output when it starts.
std::string log_head(std::string_view command, const std::optional<Worktree>& worktree);

struct CreatedLog {
  std::string path;      // the job's `log`
  bool created = false;  // the head was written into a new file of this job's own
};

// Writes the head into a new file in `folder` named `name`, or, when that
// name is taken, "<name without .log>-2.log", "-3", …, so that two jobs never
// share a log. The path is the file that was created, or the first name when
// no file could be made for another reason (then nothing is created). The
// folder gets a .gitignore of "*" when it has none, so git never lists logs.
CreatedLog create_log(const std::string& folder, const std::string& name, std::string_view head);

// The open log of one job, shared by its readers and its waiter under its own
// lock. Closed when the last holder lets go.
struct LogFile {
  std::mutex lock;
  os::UniqueFd fd;
};

// The log opened for appending (never created); none when it cannot be opened.
std::shared_ptr<LogFile> open_log(const std::string& path);

// Appends under the log's lock. No log, or a write error: nothing more is
// written of this piece, silently.
void write_log(LogFile* log, std::string_view text);

}  // namespace pelk
