// Working out, from a Capture, which folder the user is working in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/capture.hpp"

namespace pelk {

// The title's pieces in order: split at U+2014, U+2013, "|" and U+00B7, then at
// " - "; each trimmed of white space; empty pieces dropped.
std::vector<std::string> title_parts(std::string_view title);

// A candidate folder (or file) for the project, or none. Pass A takes a title
// piece that is an absolute path (or "~/…"), or such a path after "user@host:"
// or "user@host: " (the usual terminal title), walking up to the nearest part
// that exists; pass B a piece that names a recent project or a folder in one
// of the usual development folders; pass C the last folder of a known editor.
// `recents` are the recent projects that still exist, in order. "/" and the
// home folder themselves are never taken.
std::optional<std::string> discover_project(const Capture& capture, const std::vector<std::string>& recents);

// The same with the home and roaming folders given (none: not available).
std::optional<std::string> discover_project_in(const Capture& capture, const std::vector<std::string>& recents,
                                               const std::optional<std::string>& home,
                                               const std::optional<std::string>& roaming);

// The folders under home searched by name in pass B, in order.
extern const std::vector<std::string_view> kDevelopmentFolders;

}  // namespace pelk
