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

// Bytes a reader asks for at a time: more than a pipe holds by default, so a
// flood is taken in as few reads (and `jobs` events) as the pipe allows.
inline constexpr std::size_t kReadSize = std::size_t{256} << 10;

// An unfinished line longer than this is given up: what it holds and the rest
// of it up to its LF pass on as plain text, so a process that never ends a
// line cannot fill the memory.
inline constexpr std::size_t kLineCap = std::size_t{16} << 20;

// The two pipes of a background job.
enum class Pipe { Out = 0, Err = 1 };

// What one pipe holds back between two reads: the bytes of a stream line not
// yet ended by LF, or the incomplete UTF-8 sequence (at most 3 bytes) that
// ended the last read of plain text. Each pipe has its own, so a write on
// standard error never splices into a line of standard output.
struct PipeRest {
  std::string bytes;
  bool overlong = false;  // the current line passed kLineCap: plain text up to its LF
};

// A job's parsing state under its own lock, shared by its two readers and its
// waiter. A plain job (not `stream`) leaves `last_text` and `prefixes` unused.
struct JobStream {
  std::mutex lock;
  bool stream = false;
  StreamState state;
  PipeRest pipes[2];

  PipeRest& rest(Pipe pipe) { return pipes[static_cast<int>(pipe)]; }
};

// The new last step a text gives: its last line that is not blank (trimmed,
// a CR before an LF left out), cut to 90 code points plus "…"; none when every
// line is blank.
std::optional<std::string> last_step_of(std::string_view text);

// Adds the bytes to the pipe's line buffer and returns (or appends to `out`)
// the progress text of every line they complete; bytes after the last LF wait
// for the next call.
std::string take_stream_lines(JobStream& stream, Pipe pipe, std::string_view bytes);
void append_stream_lines(JobStream& stream, Pipe pipe, std::string_view bytes, std::string& out);

// A plain job's read as text, returned or appended to `out`: invalid
// sequences become U+FFFD, and an incomplete sequence at the end waits for the
// pipe's next read.
std::string take_plain_text(JobStream& stream, Pipe pipe, std::string_view bytes);
void append_plain_text(JobStream& stream, Pipe pipe, std::string_view bytes, std::string& out);

// What the pipe still holds once it has ended: a stream job's unfinished last
// line as progress text, or a plain job's cut sequence as U+FFFD.
std::string take_pipe_rest(JobStream& stream, Pipe pipe);

// Appends to the job's output, keeps its last step, stores the session id when
// one is given, and emits `jobs`. A job no longer listed: nothing, no event.
// Takes the registry lock itself: never call it with that lock held.
void append_job_output(shell::App& app, JobRegistry& registry, const Uuid& id, std::string_view text,
                       std::optional<std::string> session_id);

// The output of the listed job with that id, as it is now: whole, or its head
// and newest part with a line that says how much was left out and names the
// log that holds it all (JobOutput::text); none when no job has it. Takes the
// registry lock itself.
std::optional<std::string> job_output_text(JobRegistry& registry, const Uuid& id);

// A reader thread's work: reads the pipe to its end, one log write, append and
// event per read that gives text, then closes the pipe. Once the job has been
// asked to end and its own process has exited (its CaptureEnd), it reads only
// what the pipe holds for a moment more: whatever else still holds the pipe
// no longer keeps the job running.
void read_job_output(shell::App& app, const std::shared_ptr<JobRegistry>& registry, const Uuid& id, os::UniqueFd fd,
                     Pipe pipe, const std::shared_ptr<JobStream>& stream, const std::shared_ptr<LogFile>& log) noexcept;

}  // namespace pelk
