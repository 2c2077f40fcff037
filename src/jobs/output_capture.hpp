// Output capture: what a background job's reader threads do with each read of
// its pipes, and how any text reaches a job's output, last step and the pages.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "jobs/job_log.hpp"
#include "jobs/stream_json.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Bytes a reader asks for at a time.
inline constexpr std::size_t kReadSize = 8192;

// A job's parsing state under its own lock, shared by its two readers and its
// waiter. A plain job (not `stream`) leaves `state.line_buffer`, `last_text`
// and `prefixes` unused.
struct JobStream {
  std::mutex lock;
  bool stream = false;
  StreamState state;
  std::size_t scanned = 0;  // leading bytes of line_buffer known to hold no LF
};

// The new last step a text gives: its last line that is not blank (trimmed,
// a CR before an LF left out), cut to 90 code points plus "…"; none when every
// line is blank.
std::optional<std::string> last_step_of(std::string_view text);

// Adds the bytes to the stream's line buffer and returns the progress text of
// every line they complete; bytes after the last LF wait for the next call.
std::string take_stream_lines(JobStream& stream, std::string_view bytes);

// Appends to the job's output, keeps its last step, stores the session id when
// one is given, and emits `jobs`. A job no longer listed: nothing, no event.
// Takes the registry lock itself: never call it with that lock held.
void append_job_output(shell::App& app, JobRegistry& registry, const Uuid& id, std::string_view text,
                       std::optional<std::string> session_id);

// A reader thread's work: reads the pipe to its end, one log write, append and
// event per read that gives text, then closes the pipe.
void read_job_output(shell::App& app, const std::shared_ptr<JobRegistry>& registry, const Uuid& id, os::UniqueFd fd,
                     const std::shared_ptr<JobStream>& stream, const std::shared_ptr<LogFile>& log) noexcept;

}  // namespace pelk
