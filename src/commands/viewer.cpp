// Viewer windows and the texts their page shows.
#include "commands/viewer.hpp"

#include <fmt/format.h>

#include <mutex>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "os/os.hpp"
#include "views/find_job.hpp"

namespace pelk {

namespace {

std::optional<Job> job_named_by(JobRegistry& registry, const std::string& text) {
  Result<Uuid> id = parse_uuid(text);
  if (!id) return std::nullopt;
  return find_job(registry, *id);
}

std::string diff_of_job(const Job& job) {
  std::string text = job.worktree ? checkout_diff_text(job.worktree->path, job.worktree->base)
                                  : checkout_diff_text(job.dir, job.base);
  return is_blank(text) ? std::string(kJobChangedNothing) : text;
}

// A byte count as the user reads it: "512 KB", "3.4 MB", "1.2 GB".
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024 * 1024) return fmt::format("{} KB", (bytes + 1023) / 1024);
  if (bytes < 1024ull * 1024 * 1024) return fmt::format("{:.1f} MB", bytes / (1024.0 * 1024));
  return fmt::format("{:.1f} GB", bytes / (1024.0 * 1024 * 1024));
}

// Steps back over UTF-8 continuation bytes so that `at` starts a character.
std::size_t char_start(std::string_view text, std::size_t at) {
  for (int i = 0; i < 3 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++i)
    --at;
  return at;
}

// The head and the newest part of a long output, each cut at a line end when
// there is one near, around one line about what was left out.
std::string cut_output(std::string_view out, const std::optional<std::string>& log) {
  std::size_t head = char_start(out, kViewerHeadBytes);
  if (std::size_t nl = out.rfind('\n', head - 1); nl != std::string_view::npos && nl + 1 >= head / 2)
    head = nl + 1;
  std::size_t tail = char_start(out, out.size() - kViewerTailBytes);
  if (std::size_t nl = out.find('\n', tail); nl != std::string_view::npos && nl + 1 - tail <= kViewerTailBytes / 2)
    tail = nl + 1;
  std::string text(out.substr(0, head));
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += fmt::format("… {} left out here ·{}\n", size_text(tail - head),
                      log ? " the whole log is " + *log : " no log file holds it");
  text += out.substr(tail);
  return text;
}

// The log viewer's text, copied under the registry lock without the rest of
// the job: an output of hundreds of MB is never copied whole.
std::string log_text(JobRegistry& registry, const std::string& arg) {
  Result<Uuid> id = parse_uuid(arg);
  if (!id) return kJobGone;
  std::lock_guard g(registry.lock);
  for (const Job& j : registry.jobs) {
    if (j.id != *id) continue;
    if (j.output.size() <= kViewerHeadBytes + kViewerTailBytes) return j.output;
    return cut_output(j.output, j.log);
  }
  return kJobGone;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string viewer_text(JobRegistry& registry, const std::string& kind, const std::string& arg) {
  if (kind == "log") return log_text(registry, arg);
  std::size_t colon = arg.find(':');
  if (kind != "diff" || colon == std::string::npos) return "";
  std::string prefix = arg.substr(0, colon), rest = arg.substr(colon + 1);
  if (prefix == "tree") {
    std::string text = checkout_diff_text(rest, std::nullopt);
    return is_blank(text) ? std::string(kCleanCheckout) : text;
  }
  if (prefix == "job") {
    std::optional<Job> job = job_named_by(registry, rest);
    return job ? diff_of_job(*job) : std::string(kJobGone);
  }
  return "";
}

std::string viewer_page_url(const std::string& kind, const std::string& arg) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "viewer.html?kind=" + kind + "&arg=";
  for (unsigned char c : arg) {
    if (is_ascii_alnum(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string viewer_title(const std::string& kind) { return kind == "diff" ? "pelk · what changed" : "pelk · log"; }

void open_viewer(shell::App& app, const std::string& kind, const std::string& arg) {
  (void)shell::create_page_window(app, "viewer-" + simple(os::new_uuid()), viewer_page_url(kind, arg),
                                  viewer_title(kind), 860, 620);
}

}  // namespace pelk
