// The folder memo: a short list searched by device and inode.
#include "config/folder_memo.hpp"

#include <algorithm>

namespace pelk {

namespace {

bool same_folder(const os::EntryStamp& a, const os::EntryStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::optional<bool> FolderMemo::find(const os::EntryStamp& stamp) {
  std::lock_guard g(m_);
  // The whole stamp must match, times included, so a folder whose entries changed misses here even
  // though its device and inode are the same.
  for (const Kept& k : kept_)
    if (k.stamp == stamp) return k.found;
  return std::nullopt;
}

void FolderMemo::keep(const os::EntryStamp& stamp, bool found, std::chrono::system_clock::time_point listed_at) {
  auto listed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(listed_at.time_since_epoch()).count();
  auto settled_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kSettled).count();
  // A folder that changed less than kSettled before the listing is not kept. For example, listed
  // at 10 s and changed at 9 s: 1 s is under 2 s, so the next press lists it again.
  if (listed_ns - std::max(stamp.modified_ns, stamp.changed_ns) < settled_ns) return;
  std::lock_guard g(m_);
  // Any older result for the same device and inode is dropped first. At kKept entries, the oldest
  // goes to make room.
  std::erase_if(kept_, [&](const Kept& k) { return same_folder(k.stamp, stamp); });
  if (kept_.size() >= kKept) kept_.erase(kept_.begin());
  kept_.push_back(Kept{stamp, found});
}

}  // namespace pelk
