// The diff of a checkout as a viewer shows it: tracked changes, then the
// untracked files as new files.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include "commands/viewer.hpp"

#include "base/text.hpp"
#include "jobs/git.hpp"

namespace pelk {

namespace {

// The untracked, not ignored files of the folder, NUL-separated so that any
// name comes out as it is (no quoting of unusual bytes, no line breaks).
std::vector<std::string> untracked_files(const std::string& folder) {
  std::vector<std::string> names;
  GitResult listed = run_git({"ls-files", "-z", "--others", "--exclude-standard"}, folder);
  if (!listed.ok) return names;
  std::string_view rest = listed.text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  return names;
}

}  // namespace

std::string checkout_diff_text(const std::string& folder, const std::optional<std::string>& base) {
  // "--" ends the revisions: a file named like the base is no ambiguity.
  std::string text = run_git({"diff", "--no-color", base.value_or("HEAD"), "--"}, folder).text;
  std::size_t shown = 0;
  for (const std::string& name : untracked_files(folder)) {
    if (shown == kMaxUntrackedDiffs) break;
    if (name.compare(0, 6, ".pelk/") == 0) continue;
    // "--" before the paths: a file named "--output=x" is a path, never an
    // option that writes somewhere.
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(folder) / name, ec);
    if (!ec && size > kMaxUntrackedDiffBytes) {
      text += fmt::format("diff --git a/{0} b/{0}\nnew file of {1:.1f} MB, too big to show here\n", to_valid_utf8(name),
                          size / (1024.0 * 1024));
    } else {
      text += run_git({"diff", "--no-color", "--no-index", "--", "/dev/null", name}, folder).text;
    }
    ++shown;
  }
  return text;
}

}  // namespace pelk
