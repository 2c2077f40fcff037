// The program's own folder of a job's files under a project or a worktree
// (.pelk/out: logs, screenshots, what agents leave there): git never sees
// it, and it is reached without following a link the folder may hold.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os/os.hpp"

namespace pelk {

// The text of an ignore file that keeps its whole folder, itself included,
// out of git.
inline constexpr std::string_view kIgnoreAll = "*\n";

// <root>/.pelk/out, made when missing (never `root` itself), through no link,
// with an ignore file of kIgnoreAll unless it has one already.
Result<os::UniqueFd> open_outputs_folder(const std::string& root);

// The same where only the ignore file matters: a failure other than a
// missing `root` is logged.
void ignore_outputs(const std::string& root);

}  // namespace pelk
