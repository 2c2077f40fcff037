#include "config/project_root.hpp"

#include <string_view>

#include "base/text.hpp"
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

bool is_apple_marker(std::string_view name) {
  return name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace") || name == "Package.swift" ||
         name == "project.yml";
}

bool is_python_marker(std::string_view name) {
  return name == "pyproject.toml" || name == "requirements.txt" || name == "setup.py";
}

}  // namespace

ProjectKind detect_project_kind(const std::string& folder) {
  auto names = os::list_dir(folder);
  if (!names) return ProjectKind::Generic;
  bool node = false, python = false;
  for (const std::string& name : *names) {
    if (is_apple_marker(name)) return ProjectKind::Apple;
    if (name == "package.json") node = true;
    if (is_python_marker(name)) python = true;
  }
  if (node) return ProjectKind::Node;
  if (python) return ProjectKind::Python;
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
  for (int examined = 1;; ++examined) {
    if (detect_project_kind(folder) != ProjectKind::Generic || os::exists(os::join(folder, ".git"))) {
      root = folder;
      break;
    }
    auto parent = path_parent(folder);
    if (!parent || (home && paths_equal(*parent, *home)) || examined == kMaxFoldersExamined) break;
    folder = std::move(*parent);
  }

  std::optional<std::string> last = path_last_name(root);
  std::string name = last ? to_valid_utf8(*last) : std::string("project");
  ProjectKind kind = detect_project_kind(root);
  return Project{std::move(root), kind, std::move(name)};
}

}  // namespace pelk
