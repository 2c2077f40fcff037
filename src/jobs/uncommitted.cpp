#include "jobs/uncommitted.hpp"

#include <set>
#include <string_view>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

bool in_outputs(std::string_view path) {
  std::string_view out(kOutFolder);
  return path.starts_with(out) && (path.size() == out.size() || path[out.size()] == '/');
}

// The status of the repository at `folder` (`shown` its path from the top,
// with a "/" at its end, "" for the top itself), then of its submodules.
Status look(const std::string& folder, const std::string& shown, int depth, std::vector<std::string>& found) {
  // What the command line says wins over every setting, the submodules' own
  // included.
  std::vector<std::string> args = {
      "status", "--porcelain", "-z", "--ignore-submodules=none", "--untracked-files=normal", "--", "."};
  if (depth == 0) args.push_back(std::string(":(exclude)") + kOutFolder);
  BoundedGitResult status = run_git_bounded(args, folder, listing_bounds());
  auto cannot_tell = [&](const std::string& why) {
    return fail("git couldn't tell what " + (shown.empty() ? std::string("its worktree") : to_valid_utf8(shown)) +
                    " holds uncommitted: " + why,
                ErrorKind::Git);
  };
  if (!status.ok) return cannot_tell(bounded_failure(status));
  std::set<std::string, std::less<>> named;
  std::vector<std::string_view> fields = nul_fields(status.out);
  // Each entry is "XY <path>"; a rename or copy has its source in the next.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view entry = fields[i];
    if (entry.size() < 4) continue;
    named.emplace(entry.substr(3));
    found.push_back(shown + std::string(entry.substr(3)));
    if (entry[0] == 'R' || entry[0] == 'C') ++i;
  }
  Result<std::vector<std::string>> submodules = checked_out_submodules(folder);
  if (!submodules) return cannot_tell(submodules.error());
  for (const std::string& sub : *submodules) {
    if (named.contains(sub) || (depth == 0 && in_outputs(sub))) continue;
    if (depth + 1 >= kMaxSubmoduleDepth)
      return cannot_tell("submodules nested too deep at " + to_valid_utf8(shown + sub));
    PELK_TRY(look(os::join(folder, sub), shown + sub + "/", depth + 1, found));
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> uncommitted_changes(const std::string& folder) {
  std::vector<std::string> found;
  PELK_TRY(look(folder, "", 0, found));
  return found;
}

}  // namespace pelk
