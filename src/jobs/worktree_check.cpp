/*
 * Finds the git directory a worktree's `.git` file names and compares it with the one recorded
 * when the worktree was made. worktree_git_dir refuses links and oversized files, takes the text
 * after "gitdir: ", resolves a relative path against the folder and canonicalizes it;
 * foreign_git_dir calls it and answers kForeignGitDir on any mismatch or unreadable `.git`.
 */
#include "jobs/worktree_check.hpp"

#include <filesystem>
#include <system_error>

#include "base/text.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// A `.git` file holds one line; anything larger is not git's.
constexpr std::size_t kMaxDotGit = 4096;
constexpr std::string_view kGitDirPrefix = "gitdir: ";

}  // namespace

std::optional<std::string> worktree_git_dir(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dot_git = fs::path(folder) / ".git";
  if (!fs::is_regular_file(fs::symlink_status(dot_git, ec)) || ec) return std::nullopt;
  Result<std::string> text = os::read_file(dot_git.string(), kMaxDotGit, true);
  if (!text || text->compare(0, kGitDirPrefix.size(), kGitDirPrefix) != 0) return std::nullopt;
  // Trimming drops the trailing line feed, so a newline still inside means a second line, which is
  // refused next.
  std::string named = trim_end(std::string_view(*text).substr(kGitDirPrefix.size()));
  if (named.empty() || named.find('\n') != std::string::npos) return std::nullopt;
  fs::path dir(named);
  if (dir.is_relative()) dir = fs::path(folder) / dir;
  Result<std::string> real = os::canonical(dir.string());
  if (!real || !os::is_dir(*real)) return std::nullopt;
  return *real;
}

std::optional<std::string> foreign_git_dir(const Worktree& worktree) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status folder = fs::symlink_status(worktree.path, ec);
  // Only a folder confirmed missing passes; any other status error falls through to the check.
  if (folder.type() == fs::file_type::not_found) return std::nullopt;
  std::optional<std::string> named = worktree_git_dir(worktree.path);
  // An empty recorded git_dir never matches, so such a worktree counts as foreign.
  if (named && !worktree.git_dir.empty() && *named == worktree.git_dir) return std::nullopt;
  return std::string(kForeignGitDir);
}

}  // namespace pelk
