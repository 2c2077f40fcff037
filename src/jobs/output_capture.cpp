#include "jobs/output_capture.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/text.hpp"
#include "jobs/capture_end.hpp"
#include "jobs/job_events.hpp"
#include "jobs/utf8_append.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

constexpr std::size_t kLastStepMax = 90;

// The length of the incomplete UTF-8 sequence that ends the bytes: a lead byte
// in the last three bytes followed by fewer continuation bytes than it needs.
// Cutting before a lead byte never changes how the bytes before it decode.
std::size_t incomplete_tail(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    return back < need ? back : 0;
  }
  return 0;
}

// The step cut to kLastStepMax code points plus "…" when it has more. In
// valid UTF-8 code points are counted by their lead bytes; other text is cut
// as decoded, its invalid bytes replaced.
std::string cut_step(std::string text) {
  if (!is_valid_utf8(text)) {
    std::u32string cps = to_u32(text);
    if (cps.size() <= kLastStepMax) return text;
    return from_u32(std::u32string_view(cps).substr(0, kLastStepMax)) + "…";
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == kLastStepMax) {
      text.resize(i);
      return text + "…";
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> last_step_of(std::string_view text) {
  std::size_t end = text.size();
  // A final LF starts no new line.
  if (end > 0 && text[end - 1] == '\n') --end;
  for (;;) {
    std::size_t lf = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t begin = lf == std::string_view::npos ? 0 : lf + 1;
    std::string_view line = text.substr(begin, end - begin);
    // Only the CR right before an LF is not part of the line; any other is
    // white space to trim anyway. A line of ASCII white space is blank
    // without decoding it (a read of line feeds alone has thousands).
    if (line.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos) {
      std::string trimmed = trim(line);
      if (!trimmed.empty()) return cut_step(std::move(trimmed));
    }
    if (lf == std::string_view::npos) return std::nullopt;
    end = lf;
  }
}

void append_plain_text(JobStream& stream, Pipe pipe, std::string_view bytes, std::string& out) {
  std::string& carry = stream.rest(pipe).bytes;
  // A read that ended in the middle of a character (rare): joined with this
  // one, whose first bytes complete it.
  std::string joined;
  if (!carry.empty()) {
    joined = std::exchange(carry, std::string());
    joined.append(bytes);
    bytes = joined;
  }
  std::size_t keep = incomplete_tail(bytes);
  append_valid_utf8(out, bytes.substr(0, bytes.size() - keep));
  carry.assign(bytes.substr(bytes.size() - keep));
}

std::string take_plain_text(JobStream& stream, Pipe pipe, std::string_view bytes) {
  std::string out;
  append_plain_text(stream, pipe, bytes, out);
  return out;
}

void append_stream_lines(JobStream& stream, Pipe pipe, std::string_view bytes, std::string& out) {
  StreamState& st = stream.state;
  PipeRest& rest = stream.rest(pipe);
  // The rest of a line that outgrew the cap, up to its LF, is plain text.
  if (rest.overlong) {
    std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return append_plain_text(stream, pipe, bytes, out);
    append_plain_text(stream, pipe, bytes.substr(0, lf + 1), out);
    rest.overlong = false;
    bytes.remove_prefix(lf + 1);
  }

  std::string& line = rest.bytes;
  // A line begun in an earlier read: only this read's bytes are searched, so
  // a long line built over many reads is searched once.
  if (!line.empty()) {
    std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      line.append(bytes);
      bytes = {};
    } else {
      line.append(bytes.substr(0, lf));
      append_stream_line(st, line, out);
      line.clear();
      bytes.remove_prefix(lf + 1);
    }
  }
  // Whole lines straight from the read, without copying them first.
  for (std::size_t lf; (lf = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(lf + 1))
    append_stream_line(st, bytes.substr(0, lf), out);
  line.append(bytes);
  if (line.size() > kLineCap) {
    std::string overlong = std::exchange(line, std::string());
    rest.overlong = true;
    append_plain_text(stream, pipe, overlong, out);
  }
}

std::string take_stream_lines(JobStream& stream, Pipe pipe, std::string_view bytes) {
  std::string out;
  append_stream_lines(stream, pipe, bytes, out);
  return out;
}

std::string take_pipe_rest(JobStream& stream, Pipe pipe) {
  PipeRest& rest = stream.rest(pipe);
  std::string bytes = std::exchange(rest.bytes, std::string());
  bool overlong = std::exchange(rest.overlong, false);
  if (bytes.empty()) return {};
  if (stream.stream && !overlong) return format_stream_line(stream.state, bytes);
  return to_valid_utf8(bytes);
}

void append_job_output(shell::App& app, JobRegistry& registry, const Uuid& id, std::string_view text,
                       std::optional<std::string> session_id) {
  std::optional<std::string> step = last_step_of(text);
  bool listed = registry.with_jobs([&](JobTable& t) {
    Job* job = t.find(id);
    if (!job) return false;
    job->output.append(text);
    if (session_id) job->session_id = std::move(session_id);
    if (step) job->last_step = std::move(*step);
    return true;
  });
  if (listed && step) emit_jobs_if_changed(app, registry);
}

std::optional<std::string> job_output_text(JobRegistry& registry, const Uuid& id) {
  return registry.with_job(id, [](const Job& job) { return job.output.text(job.log); });
}

void read_job_output(shell::App& app, const std::shared_ptr<JobRegistry>& registry, const Uuid& id, os::UniqueFd fd,
                     Pipe pipe, const std::shared_ptr<JobStream>& stream,
                     const std::shared_ptr<LogFile>& log) noexcept {
  try {
    // Both buffers live as long as the reader: a flood reuses the same memory
    // for every read instead of allocating (and zeroing) it again. The read
    // buffer is left uninitialised: a job that prints little touches only the
    // pages its reads fill.
    auto buf = std::make_unique_for_overwrite<char[]>(kReadSize);
    std::string piece;
    std::shared_ptr<CaptureEnd> end = registry->with_jobs([&](JobTable& t) { return capture_end_locked(t, id); });
    const os::Wake* wake = end->wake();
    if (!wake) os::log(os::LogLevel::Warning, "job output", "no wake for the readers: a stop waits for the pipes' end");
    // Once the capture ends, what the pipe holds still is read, up to then.
    std::optional<os::Instant> drain_until;
    for (;;) {
      if (!drain_until && end->ending()) drain_until = os::monotonic_now() + kCaptureDrain;
      if (drain_until) {
        if (os::monotonic_now() >= *drain_until || os::wait_readable(fd.get(), nullptr, 0) != os::WaitEnd::Readable)
          break;
      } else if (wake && os::wait_readable(fd.get(), wake, -1) == os::WaitEnd::Woken) {
        continue;
      }
      long n = os::read_some(fd.get(), buf.get(), kReadSize);
      if (n <= 0) break;
      std::string_view bytes(buf.get(), static_cast<std::size_t>(n));

      piece.clear();
      std::optional<std::string> session_id;
      {
        std::lock_guard g(stream->lock);
        if (stream->stream) {
          append_stream_lines(*stream, pipe, bytes, piece);
          session_id = stream->state.session_id;
        } else {
          append_plain_text(*stream, pipe, bytes, piece);
        }
      }
      if (piece.empty()) continue;

      write_log(log.get(), piece);
      append_job_output(app, *registry, id, piece, std::move(session_id));
    }
  } catch (...) {
    // Out of memory: the rest of the output is not read; the pipe closes and
    // the job's process sees it.
  }
}

}  // namespace pelk
