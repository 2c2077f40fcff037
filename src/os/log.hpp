// The program's one log: a line on standard error per event, for a person at a
// terminal and for the journal alike. Every error the program chooses to go on
// without (a preferences file it could not save, a folder it could not show)
// and every exception it catches passes here with where it happened.
//
//   pelk: warning: prefs: saving /home/u/.pelk/windows.json: No space left on device (io)
//
// A line has no colours and never spans lines: line feeds and other control
// characters are written escaped (\n, \r, \t, \xNN, and \\ for a backslash).
// It is cut to kMaxLogLine bytes on a character boundary (ending with "…").
// One write(2) per line under a lock, so lines of concurrent threads never mix.
// A line equal to the one before is not written again: the next other line is
// preceded by "pelk: info: log: the line before came again N times".
// When standard error is the journal (JOURNAL_STREAM names it), each line
// starts with its syslog priority ("<4>"), which the journal takes as the level.
//
// How the program catches exceptions (the one policy):
//   Errors are values; a function that can fail returns Result or Status.
//   Exceptions (std::bad_alloc from an allocation, std::system_error when no
//   thread can be made, a library's parse error) are caught only at the
//   boundaries where the program's own code starts running: a thread's body,
//   a callback from the shell or the worker, a command's handler, a reader of
//   outside input. There `caught_exception(where)` logs the exception and
//   turns it into an Error (kind OutOfMemory for std::bad_alloc, Internal for
//   anything else), which the boundary answers or drops like any other error.
//   Code whose partial failure would leave shared state half-changed (the job
//   table under its lock) is noexcept instead: a throw there ends the program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk::os {

enum class LogLevel : unsigned char { Info, Warning, Error };

// The longest line written, its line feed included.
inline constexpr std::size_t kMaxLogLine = 1024;

// Writes one event: "pelk: <level>: <where>: <what>".
void log(LogLevel level, std::string_view where, std::string_view what);

// An error the caller goes on without: "<what>: <error text> (<kind>)", or the
// error text alone when `what` is empty. Logged as a warning.
void log_error(std::string_view where, std::string_view what, const Error& error);

// Logs a Status or Result that is dropped; nothing when it succeeded.
template <class R>
void log_if_failed(std::string_view where, std::string_view what, const R& result) {
  if (!result.ok()) log_error(where, what, result.failure());
}

// Inside a catch block only: logs the exception being handled (as an error)
// and gives it as an Error: "out of memory" (OutOfMemory) for std::bad_alloc,
// the exception's own text (Internal) for the rest. `subject`, when given,
// follows `where` ("command open_wheel"). Never throws.
Error caught_exception(std::string_view where, std::string_view subject = {}) noexcept;

// The line `log` writes for an event, line feed included (for the tests).
std::string format_log_line(LogLevel level, std::string_view where, std::string_view what);

// Sends each finished line (line feed included) to `sink` instead of standard
// error, until it is set back to nullptr. Called under the log's lock: a sink
// must not log. For the tests.
void set_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace pelk::os
