// The text of a new .pelk.yml: an eight-line comment header that explains the
// keys, an empty line, then the project's default wheel under `wheel:`.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "config/project.hpp"

namespace pelk {

// The most slices a ring shows, named in the header.
inline constexpr int kRingSlices = 8;

// The eight header lines and the empty line after them. In the project name,
// line breaks, characters YAML does not allow in a file and bytes that are not
// UTF-8 are written as U+FFFD, so the header stays one comment line.
std::string wheel_file_header(std::string_view project_name);

// The whole new file for the project: header, then the default wheel of its
// kind.
Result<std::string> wheel_file_text(const Project& project);

}  // namespace pelk
