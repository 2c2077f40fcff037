#include "config/project_root.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "base/text.hpp"
#include "config/folder_memo.hpp"
#include "config/paths.hpp"
#include "os/os.hpp"

namespace pelk {

const char* project_kind_word(ProjectKind k) {
  switch (k) {
    case ProjectKind::Apple:
      return "apple";
    case ProjectKind::Node:
      return "node";
    case ProjectKind::Python:
      return "python";
    case ProjectKind::Generic:
      return "generic";
  }
  return "generic";
}

namespace {

constexpr int kMaxFoldersExamined = 5;

bool is_apple_bundle(std::string_view name) { return name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace"); }

constexpr std::string_view kAppleNames[] = {"Package.swift", "project.yml"};
constexpr std::string_view kPythonNames[] = {"pyproject.toml", "requirements.txt", "setup.py"};

// Whether the folder holds an Xcode project or workspace: only a listing
// tells, so it is kept while the folder is unchanged. None when it cannot be
// listed.
std::optional<bool> has_apple_bundle(const std::string& folder) {
  static FolderMemo memo;
  auto stamp = os::stamp_of(folder);
  if (!stamp) return std::nullopt;
  if (auto kept = memo.find(*stamp)) return kept;
  auto listed_at = std::chrono::system_clock::now();
  Result<bool> found = os::any_entry_named(folder, is_apple_bundle);
  if (!found) return std::nullopt;
  memo.keep(*stamp, *found, listed_at);
  return *found;
}

bool has_any(const std::string& folder, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return os::entry_exists(os::join(folder, name)); });
}

}  // namespace

ProjectKind detect_project_kind(const std::string& folder) {
  // The other markers have fixed names: each is looked up, never listed for.
  std::optional<bool> bundle = has_apple_bundle(folder);
  if (!bundle) return ProjectKind::Generic;
  if (*bundle || has_any(folder, kAppleNames)) return ProjectKind::Apple;
  if (os::entry_exists(os::join(folder, "package.json"))) return ProjectKind::Node;
  if (has_any(folder, kPythonNames)) return ProjectKind::Python;
  return ProjectKind::Generic;
}

Project find_project_root(const std::string& path) {
  if (path.empty()) return Project{path, ProjectKind::Generic, "project"};

  std::string start = path;
  if (!os::is_dir(path)) {
    if (auto parent = path_parent(path)) start = *parent;
  }
  const std::optional<std::string> home = os::known_folder(os::KnownFolder::Home);

  std::string root = start;
  std::string folder = start;
  // The root's kind is the one found when it was examined (each folder is
  // looked at once); a walk without a find ends on the start, generic.
  ProjectKind kind = ProjectKind::Generic;
  for (int examined = 1;; ++examined) {
    ProjectKind here = detect_project_kind(folder);
    if (here != ProjectKind::Generic || os::exists(os::join(folder, ".git"))) {
      root = folder;
      kind = here;
      break;
    }
    auto parent = path_parent(folder);
    if (!parent || (home && paths_equal(*parent, *home)) || examined == kMaxFoldersExamined) break;
    folder = std::move(*parent);
  }

  std::optional<std::string> last = path_last_name(root);
  std::string name = last ? to_valid_utf8(*last) : std::string("project");
  return Project{std::move(root), kind, std::move(name)};
}

}  // namespace pelk
