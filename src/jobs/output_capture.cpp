#include "jobs/output_capture.hpp"

#include <vector>

#include "base/text.hpp"
#include "jobs/job_events.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

constexpr std::size_t kLastStepMax = 90;

// The job with this id, or null. Caller holds the registry lock.
Job* find_job(JobRegistry& registry, const Uuid& id) {
  for (Job& job : registry.jobs)
    if (job.id == id) return &job;
  return nullptr;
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
    // white space to trim anyway.
    std::string trimmed = trim(line);
    if (!trimmed.empty()) {
      std::u32string cps = to_u32(trimmed);
      if (cps.size() <= kLastStepMax) return trimmed;
      return from_u32(std::u32string_view(cps).substr(0, kLastStepMax)) + "…";
    }
    if (lf == std::string_view::npos) return std::nullopt;
    end = lf;
  }
}

std::string take_stream_lines(JobStream& stream, std::string_view bytes) {
  StreamState& st = stream.state;
  st.line_buffer.append(bytes);
  std::string piece;
  std::size_t start = 0;
  // Bytes before `scanned` were searched in an earlier read: a long line built
  // over many reads is searched once.
  std::size_t from = stream.scanned;
  for (;;) {
    std::size_t lf = st.line_buffer.find('\n', from);
    if (lf == std::string::npos) break;
    // format_stream_line never touches line_buffer, so the view stays valid.
    piece += format_stream_line(st, std::string_view(st.line_buffer).substr(start, lf - start));
    start = lf + 1;
    from = start;
  }
  if (start > 0) st.line_buffer.erase(0, start);
  stream.scanned = st.line_buffer.size();
  return piece;
}

void append_job_output(shell::App& app, JobRegistry& registry, const Uuid& id, std::string_view text,
                       std::optional<std::string> session_id) {
  std::optional<std::string> step = last_step_of(text);
  {
    std::lock_guard g(registry.lock);
    Job* job = find_job(registry, id);
    if (!job) return;
    job->output.append(text);
    if (session_id) job->session_id = std::move(session_id);
    if (step) job->last_step = std::move(*step);
  }
  emit_jobs(app, registry);
}

void read_job_output(shell::App& app, const std::shared_ptr<JobRegistry>& registry, const Uuid& id, os::UniqueFd fd,
                     const std::shared_ptr<JobStream>& stream, const std::shared_ptr<LogFile>& log) noexcept {
  std::vector<char> buf(kReadSize);
  for (;;) {
    long n = os::read_some(fd.get(), buf.data(), buf.size());
    if (n <= 0) break;
    std::string_view bytes(buf.data(), static_cast<std::size_t>(n));

    std::string piece;
    std::optional<std::string> session_id;
    {
      std::lock_guard g(stream->lock);
      if (stream->stream) {
        piece = take_stream_lines(*stream, bytes);
        session_id = stream->state.session_id;
      } else {
        // Each read on its own: a character split across two reads is lost.
        piece = to_valid_utf8(bytes);
      }
    }
    if (piece.empty()) continue;

    write_log(log.get(), piece);
    append_job_output(app, *registry, id, piece, std::move(session_id));
  }
}

}  // namespace pelk
