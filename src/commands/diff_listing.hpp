// The files a diff of a checkout covers, with the size of each side, found
// without diffing any of them: git lists the changed paths with their status,
// the base's tree gives the old sizes and the files themselves the new ones.
// What would be too long or too slow to diff is decided from these before git
// reads a single file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.hpp"

namespace pelk {

struct ChangedFile {
  std::string path;                // from the repository's top, the bytes git wrote
  std::string old_path;            // the source of a rename or copy; else empty
  char status = 'M';               // git's letter: A, C, D, M, R, T, U
  std::string old_mode, new_mode;  // "100644", "120000" (a link), "160000" (a submodule), "000000" (none)
  std::uintmax_t old_size = 0;     // 0 when absent or not known
  std::uintmax_t new_size = 0;
};

struct DiffListing {
  std::string top;  // the repository's top folder; empty when git named none
  std::vector<ChangedFile> files;
  bool complete = false;  // every changed file is listed
};

// What `git diff <base>` run in `folder` covers, asked of git by `deadline`.
DiffListing list_changed_files(const std::string& folder, const std::string& base, os::Instant deadline);

// The entries of `git diff --raw -z`, in git's order; an entry cut short at
// the end is left out.
std::vector<ChangedFile> parse_raw_diff(std::string_view raw);

}  // namespace pelk
