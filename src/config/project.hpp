// The current project: its root folder, kind and name.
#pragma once

#include <string>

namespace pelk {

enum class ProjectKind { Apple, Node, Python, Generic };

// "apple", "node", "python", "generic".
const char* project_kind_word(ProjectKind k);

struct Project {
  std::string path;  // the root folder, as find_project_root produced it
  ProjectKind kind = ProjectKind::Generic;
  std::string name;  // the root folder's own name, or "project"
  friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace pelk
