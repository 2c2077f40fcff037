// What a listing of a folder found, kept for as long as the folder stays
// unchanged, so that a folder of many entries is listed once, not at every
// press of the hot key over it. A folder is known again by its device and
// inode, and unchanged while its modification and status-change times are as
// they were; adding, removing or renaming an entry moves both. A result is
// kept only when the folder had last changed a while before the listing: an
// entry made in the same tick of the file system's clock as the listing
// started would leave those times as they were.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "os/os.hpp"

namespace pelk {

class FolderMemo {
 public:
  // How long before the listing the folder must have last changed.
  static constexpr std::chrono::seconds kSettled{2};
  // The folders kept; the oldest kept goes first.
  static constexpr std::size_t kKept = 64;

  // The result kept for a folder with this stamp, if any.
  std::optional<bool> find(const os::EntryStamp& stamp);
  // Keeps a listing's result for the folder whose stamp was taken before it,
  // unless the folder changed within kSettled of `listed_at` (its wall-clock
  // time when the listing started).
  void keep(const os::EntryStamp& stamp, bool found, std::chrono::system_clock::time_point listed_at);

 private:
  struct Kept {
    os::EntryStamp stamp;
    bool found = false;
  };
  std::mutex m_;
  std::vector<Kept> kept_;
};

}  // namespace pelk
