// Finding the project a path lies in: its root folder, kind and name.
#pragma once

#include <string>

#include "config/project.hpp"

namespace pelk {

// The kind told by marker entries (files and folders alike) in the folder:
// apple (*.xcodeproj, *.xcworkspace, Package.swift, project.yml), then node
// (package.json), then python (pyproject.toml, requirements.txt, setup.py).
// A folder that cannot be listed is generic. Names compare exactly. The
// markers with a fixed name are looked up by it; the folder is listed only
// for the two endings, and not again while it stays unchanged.
ProjectKind detect_project_kind(const std::string& folder);

// The project that `path` lies in. Walks up from the path's folder, at most
// five folders, stopping below the home folder; the first folder with a kind
// marker or a `.git` entry is the root, else the start folder is. Only reads
// the file system; never fails.
Project find_project_root(const std::string& path);

}  // namespace pelk
