#include "jobs/output_capture.hpp"

#include <utility>
#include <vector>

#include "base/text.hpp"
#include "jobs/job_events.hpp"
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

std::string take_plain_text(JobStream& stream, Pipe pipe, std::string_view bytes) {
  std::string& carry = stream.rest(pipe).bytes;
  if (carry.empty()) {
    std::size_t keep = incomplete_tail(bytes);
    std::string text = to_valid_utf8(bytes.substr(0, bytes.size() - keep));
    carry.assign(bytes.substr(bytes.size() - keep));
    return text;
  }
  std::string joined = carry + std::string(bytes);
  std::size_t keep = incomplete_tail(joined);
  std::string text = to_valid_utf8(std::string_view(joined).substr(0, joined.size() - keep));
  carry.assign(joined, joined.size() - keep, keep);
  return text;
}

std::string take_stream_lines(JobStream& stream, Pipe pipe, std::string_view bytes) {
  StreamState& st = stream.state;
  PipeRest& rest = stream.rest(pipe);
  std::string piece;
  // The rest of a line that outgrew the cap, up to its LF, is plain text.
  if (rest.overlong) {
    std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return take_plain_text(stream, pipe, bytes);
    piece = take_plain_text(stream, pipe, bytes.substr(0, lf + 1));
    rest.overlong = false;
    bytes.remove_prefix(lf + 1);
  }

  std::string& buffer = rest.bytes;
  buffer.append(bytes);
  std::size_t start = 0;
  // Bytes before `scanned` were searched in an earlier read: a long line built
  // over many reads is searched once.
  std::size_t from = rest.scanned;
  for (;;) {
    std::size_t lf = buffer.find('\n', from);
    if (lf == std::string::npos) break;
    // format_stream_line never touches the buffer, so the view stays valid.
    piece += format_stream_line(st, std::string_view(buffer).substr(start, lf - start));
    start = lf + 1;
    from = start;
  }
  if (start > 0) buffer.erase(0, start);
  rest.scanned = buffer.size();
  if (buffer.size() > kLineCap) {
    std::string line = std::exchange(buffer, std::string());
    rest.scanned = 0;
    rest.overlong = true;
    piece += take_plain_text(stream, pipe, line);
  }
  return piece;
}

std::string take_pipe_rest(JobStream& stream, Pipe pipe) {
  PipeRest& rest = stream.rest(pipe);
  std::string bytes = std::exchange(rest.bytes, std::string());
  rest.scanned = 0;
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
                     Pipe pipe, const std::shared_ptr<JobStream>& stream, const std::shared_ptr<LogFile>& log) noexcept {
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
        piece = take_stream_lines(*stream, pipe, bytes);
        session_id = stream->state.session_id;
      } else {
        piece = take_plain_text(*stream, pipe, bytes);
      }
    }
    if (piece.empty()) continue;

    write_log(log.get(), piece);
    append_job_output(app, *registry, id, piece, std::move(session_id));
  }
}

}  // namespace pelk
