// Viewer windows and the texts their page shows.
#include "commands/viewer.hpp"

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "jobs/output_capture.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {

namespace {

std::optional<Job> job_named_by(JobRegistry& registry, const std::string& text) {
  // A text that is not a UUID and a UUID that names no listed job both give nullopt.
  Result<Uuid> id = parse_uuid(text);
  if (!id) return std::nullopt;
  return find_job(registry, *id);
}

std::string diff_of_job(const Job& job) {
  // A worktree job is diffed in its worktree against the worktree's base. Any other job is diffed
  // in its folder against its own base, or against HEAD when it has none.
  std::string text = job.worktree ? checkout_diff_text(job.worktree->path, job.worktree->base)
                                  : checkout_diff_text(job.dir, job.base);
  return is_blank(text) ? std::string(kJobChangedNothing) : text;
}

bool is_ascii_alnum(unsigned char c) {
  // Compares ranges by hand instead of calling isalnum, so the locale plays no part. Every byte of
  // 128 or more is encoded, one byte at a time.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string viewer_text(JobRegistry& registry, const std::string& kind, const std::string& arg) {
  if (kind == "log") {
    Result<Uuid> id = parse_uuid(arg);
    std::optional<std::string> text = id ? job_output_text(registry, *id) : std::nullopt;
    return text ? std::move(*text) : std::string(kJobGone);
  }
  // The split is at the first colon, so the folder may itself hold colons: "tree:C:/x" gives
  // prefix "tree" and folder "C:/x".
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
      // High nibble, then low nibble. A space (0x20) becomes "%20", and the UTF-8 byte 0xC3
      // becomes "%C3".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string viewer_title(const std::string& kind) { return kind == "diff" ? "pelk · what changed" : "pelk · log"; }

void open_viewer(shell::App& app, const std::string& kind, const std::string& arg) {
  // Each window gets a label from a new UUID, so any number of viewers can be open at once.
  os::log_if_failed("viewer", kind,
                    shell::create_page_window(app, "viewer-" + simple(os::new_uuid()), viewer_page_url(kind, arg),
                                              viewer_title(kind), 860, 620));
}

}  // namespace pelk
