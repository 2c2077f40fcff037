// Viewer windows: a log or a diff shown by the page viewer.html in a window of
// its own, and the text that page asks for when it loads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// What a viewer shows in place of a text.
inline constexpr const char* kJobGone = "that job's gone";
inline constexpr const char* kCleanCheckout = "nothing changed. clean as a whistle.";
inline constexpr const char* kJobChangedNothing = "it didn't change anything.";

// The most untracked files a diff shows as new files.
inline constexpr std::size_t kMaxUntrackedDiffs = 25;

// The largest untracked file a diff shows in full; a larger one gets one line
// with its size and the command that shows it.
inline constexpr std::uintmax_t kMaxUntrackedDiffBytes = 256 * 1024;

// A tracked file whose old or new side is larger is not diffed (git would
// take seconds for millions of lines): one line names it with its size and
// the command that shows it.
inline constexpr std::uintmax_t kMaxDiffFileBytes = std::uintmax_t{4} << 20;

// The most bytes of diff a viewer gets, and how long git may work on them.
// When not all fits, a file's diff longer than a quarter of it is cut so that
// both its removed and its added lines show; past either bound, one line
// says what was left out and the command that shows it all.
inline constexpr std::size_t kMaxDiffBytes = std::size_t{5} << 20;
inline constexpr int kMaxDiffSeconds = 10;

struct DiffBounds {
  std::uintmax_t file_bytes = kMaxDiffFileBytes;
  std::size_t bytes = kMaxDiffBytes;
  std::chrono::milliseconds time = std::chrono::seconds(kMaxDiffSeconds);
};

// The diff of a checkout: its tracked changes against `base` (HEAD for none),
// then up to kMaxUntrackedDiffs untracked, not ignored files as new files,
// leaving out those under ".pelk/"; git's own text, error lines included,
// whatever its exit status. Bounded as above.
std::string checkout_diff_text(const std::string& folder, const std::optional<std::string>& base,
                               const DiffBounds& bounds = {});

// The text a viewer of this kind and argument shows: a job's output ("log",
// the argument a job id; what memory keeps of it, so a long one is its head
// and newest part around one line saying how much was left out and where the
// whole log is), the diff of a folder ("diff", "tree:<folder>") or of
// a job ("diff", "job:<id>"); the empty text for anything else. Never fails.
std::string viewer_text(JobRegistry& registry, const std::string& kind, const std::string& arg);

// "viewer.html?kind=<kind>&arg=<arg>", the argument's UTF-8 bytes
// percent-encoded except ASCII letters and digits (upper-case hex).
std::string viewer_page_url(const std::string& kind, const std::string& arg);

// "pelk · what changed" for a diff, "pelk · log" for anything else.
std::string viewer_title(const std::string& kind);

// Opens one more viewer window, labelled "viewer-<32 hex digits of a new
// UUID>", 860 x 620. A window that cannot be made is not shown; nothing is
// kept of it.
void open_viewer(shell::App& app, const std::string& kind, const std::string& arg);

}  // namespace pelk
