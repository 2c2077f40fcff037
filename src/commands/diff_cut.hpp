// Fitting a long diff into a viewer's budget file by file: a diff is split
// into its files' parts, and a part too long to show whole is cut so that the
// head of every run of removed, added and unchanged lines stays, each run's
// rest replaced by one line counting what was left out. A dense change (every
// line removed, then every line added) thus shows both of its sides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// The parts of a diff, one a file, each from its "diff --git" line to the
// next; what comes before the first such line is a part of its own.
std::vector<std::string_view> split_file_diffs(std::string_view diff);

// A file's diff in at most `limit` bytes: all of it when it fits; else its
// header, and its hunks with at most as many lines of each run of like lines
// as let the whole fit, and no more than `most_lines` (a screen or two of
// them tells what the run is), the rest of a run replaced by a line
// "[… 1999000 more removed lines]" (added, unchanged). When not even one
// line a run fits, the lines up to the limit, a run's first line each.
// Nothing but whole lines of the diff and those counting lines.
std::string cut_file_diff(std::string_view diff, std::size_t limit, std::size_t most_lines);

// The paths (from the repository's top) a file's diff is of, as its header
// names them: the source and the destination of a rename or copy, else the
// one path; empty when the header does not name them for sure (another
// prefix than a/ and b/, a line cut short).
std::vector<std::string> file_diff_paths(std::string_view diff);

}  // namespace pelk
