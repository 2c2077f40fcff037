#include "jobs/carry_outputs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/outputs_folder.hpp"
#include "jobs/worktree.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

using os::EntryInfo;
using os::EntryKind;

// Deeper folders than this are not carried (each level holds a descriptor).
constexpr int kMaxDepth = 64;
// Names tried beside a clashing entry.
constexpr int kMaxAside = 10000;
// Entries named in a refusal; the rest are counted.
constexpr std::size_t kNamedAtMost = 5;
// The program's own ignore file at the top of a .pelk/out folder.
constexpr std::string_view kIgnoreName = ".gitignore";

std::string below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// A path as the user finds it in the checkout.
std::string shown(const std::string& rel) { return to_valid_utf8(std::string(kOutFolder) + "/" + rel); }

// The folder's entries in name order, so that a refusal reads the same each time.
Result<std::vector<std::string>> sorted_entries(int dir) {
  PELK_ASSIGN_OR_RETURN(std::vector<std::string> names, os::list_dir_at(dir));
  std::sort(names.begin(), names.end());
  return names;
}

// The program's own ignore file at the top of a .pelk/out folder: no output.
bool is_ignore_file(int dir, const std::string& rel, const std::string& name) {
  if (!rel.empty() || name != kIgnoreName) return false;
  Result<os::UniqueFd> fd = os::open_file_at(dir, name);
  if (!fd) return false;
  char buf[8];
  long n = os::read_some(fd->get(), buf, sizeof buf);
  return n >= 0 && std::string_view(buf, static_cast<std::size_t>(n)) == kIgnoreAll;
}

// Whether the folder open at `dir` holds entries the user may not reach
// (listed, but not searchable).
bool unsearchable(int dir) {
  Result<std::vector<std::string>> names = os::list_dir_at(dir);
  if (!names) return names.error_kind() == ErrorKind::Denied;
  if (names->empty()) return false;
  Result<EntryInfo> first = os::entry_at(dir, names->front());
  return !first && first.error_kind() == ErrorKind::Denied;
}

// A folder of the job's that the user may not read or search: git cannot
// remove it, nor anything in it, so it stays in the worktree and is no
// output to carry.
bool shut(int from, const std::string& name) {
  Result<os::UniqueFd> dir = os::open_dir_at(from, name);
  if (!dir) return dir.error_kind() == ErrorKind::Denied;
  return unsearchable(dir->get());
}

// The first `limit` bytes of a name or fewer, never ending inside a UTF-8
// character (a name that is no UTF-8 is cut at most three bytes short).
std::string_view cut_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
  return name.substr(0, cut);
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} bytes", bytes);
  constexpr const char* units[] = {"kB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1000;
  std::size_t u = 0;
  while (v >= 1000 && u + 1 < std::size(units)) {
    v /= 1000;
    ++u;
  }
  return fmt::format("{:.1f} {}", v, units[u]);
}

// What the carry does with one entry of the job's.
enum class Act {
  Place,  // under its own name: the checkout has nothing of that name
  Keep,   // the checkout holds the same file or link already
  Into,   // a folder on both sides: entry by entry
  Aside,  // beside the checkout's entry, under `as`
};

struct Planned {
  std::string name;
  EntryInfo info;
  Act act = Act::Place;
  std::string as;                // the name it is written under
  bool takes_name = false;       // Aside: the newer of two files, swapped under the name once written
  std::vector<Planned> entries;  // a folder's own, when it is placed or gone into
};

// The survey: what the job's .pelk/out holds that cannot be carried (as
// "path (why)"), whether it holds an output at all, and what the carry will
// write into the checkout.
struct Survey {
  std::vector<std::string> refused;
  bool any = false;
  std::uint64_t bytes = 0;    // in whole blocks
  std::uint64_t entries = 0;  // made new
};

class Surveyor {
 public:
  Surveyor(Survey& out, const os::DirRoom& room) : out_(out), room_(room) {}

  // `to`: the checkout's folder of the same place; -1 when the carry makes it.
  void folder(int from, int to, const std::string& rel, int depth, std::vector<Planned>& plan);

 private:
  void refuse(const std::string& path, const std::string& why) {
    out_.refused.push_back(fmt::format("{} ({})", shown(path), why));
  }
  void refuse_theirs(const std::string& path, const std::string& why) {
    out_.refused.push_back(fmt::format("{} in your checkout ({})", shown(path), why));
  }
  // Counts what writing the entry makes, and surveys a folder's entries,
  // all made new.
  void count_new(int from, Planned& p, const std::string& path, int depth);
  void decide(int from, int to, const EntryInfo& there, Planned& p, const std::string& rel, int depth,
              std::set<std::string>& taken);
  void set_aside(int from, int to, Planned& p, const std::string& path, int depth, std::set<std::string>& taken,
                 bool takes_name);
  std::optional<std::string> aside_name(int from, int to, const Planned& p, bool match, std::set<std::string>& taken,
                                        bool& there_already) const;

  Survey& out_;
  const os::DirRoom& room_;
};

void Surveyor::folder(int from, int to, const std::string& rel, int depth, std::vector<Planned>& plan) {
  Result<std::vector<std::string>> names = sorted_entries(from);
  if (!names) return refuse(rel, names.error());
  // Every name the job's entries take here, so that no name set aside for
  // one of them is another's.
  std::set<std::string> taken(names->begin(), names->end());
  bool writes = false;
  for (const std::string& name : *names) {
    std::string path = below(rel, name);
    Result<EntryInfo> info = os::entry_at(from, name);
    if (!info) {
      refuse(path, info.error());
      continue;
    }
    if (is_ignore_file(from, rel, name)) continue;
    if (info->kind == EntryKind::Dir && shut(from, name)) continue;
    out_.any = true;
    if (info->kind == EntryKind::File) {
      if (Result<os::UniqueFd> fd = os::open_file_at(from, name); !fd) {
        refuse(path, fd.error());
        continue;
      }
    } else if (info->kind == EntryKind::Link) {
      if (Result<std::string> target = os::read_link_at(from, name); !target) {
        refuse(path, target.error());
        continue;
      }
    } else if (info->kind == EntryKind::Other) {
      refuse(path, "not a regular file");
      continue;
    } else if (depth + 1 >= kMaxDepth) {
      refuse(path, "folders nested too deep");
      continue;
    }
    if (name.size() > room_.name_max) {
      refuse(path, "its name is too long for your checkout");
      continue;
    }
    Planned p{name, *info};
    p.as = name;
    Result<EntryInfo> there = to >= 0 ? os::entry_at(to, name) : Result<EntryInfo>(fail("", ErrorKind::NotFound));
    if (!there && there.error_kind() != ErrorKind::NotFound) {
      refuse_theirs(path, there.error());
      continue;
    }
    if (!there && rel.empty() && name == kIgnoreName) {
      set_aside(from, to, p, path, depth, taken, false);  // the carry makes the checkout's own first
    } else if (there) {
      decide(from, to, *there, p, rel, depth, taken);
    } else {
      count_new(from, p, path, depth);
    }
    writes = writes || p.act == Act::Place || p.act == Act::Aside;
    plan.push_back(std::move(p));
  }
  if (writes && to >= 0)
    if (Status can = os::can_write_dir(to); !can) refuse_theirs(rel, "can't be written: " + can.error());
}

void Surveyor::count_new(int from, Planned& p, const std::string& path, int depth) {
  ++out_.entries;
  if (p.info.kind == EntryKind::File) {
    std::uint64_t block = room_.block ? room_.block : 1;
    out_.bytes += (p.info.size + block - 1) / block * block;
  } else if (p.info.kind == EntryKind::Dir) {
    out_.bytes += room_.block;
    Result<os::UniqueFd> sub = os::open_dir_at(from, p.name);
    if (!sub) return refuse(path, sub.error());
    folder(sub->get(), -1, path, depth + 1, p.entries);
  }
}

void Surveyor::decide(int from, int to, const EntryInfo& there, Planned& p, const std::string& rel, int depth,
                      std::set<std::string>& taken) {
  std::string path = below(rel, p.name);
  const EntryInfo& info = p.info;
  if (info.kind == EntryKind::Dir && there.kind == EntryKind::Dir) {
    p.act = Act::Into;
    Result<os::UniqueFd> src = os::open_dir_at(from, p.name);
    if (!src) return refuse(path, src.error());
    Result<os::UniqueFd> dst = os::open_dir_at(to, p.name);
    if (!dst) return refuse_theirs(path, dst.error());
    return folder(src->get(), dst->get(), path, depth + 1, p.entries);
  }
  bool both_files = info.kind == EntryKind::File && there.kind == EntryKind::File;
  if (both_files && info.size == there.size) {
    Result<os::UniqueFd> ours = os::open_file_at(from, p.name);
    if (!ours) return refuse(path, ours.error());
    Result<os::UniqueFd> theirs = os::open_file_at(to, p.name);
    if (!theirs) return refuse_theirs(path, theirs.error());
    Result<bool> same = os::same_contents(ours->get(), theirs->get());
    if (!same) return refuse(path, same.error());
    if (*same) {
      p.act = Act::Keep;
      return;
    }
  }
  if (info.kind == EntryKind::Link && there.kind == EntryKind::Link) {
    Result<std::string> ours = os::read_link_at(from, p.name);
    Result<std::string> theirs = os::read_link_at(to, p.name);
    if (ours && theirs && *ours == *theirs) {
      p.act = Act::Keep;
      return;
    }
  }
  // The newer of two files takes the name, but for an ignore file of the
  // job's own making: the checkout's keeps it, or git would see the folder.
  bool newer = both_files && info.modified_ns >= there.modified_ns;
  set_aside(from, to, p, path, depth, taken, newer && !(rel.empty() && p.name == kIgnoreName));
}

void Surveyor::set_aside(int from, int to, Planned& p, const std::string& path, int depth, std::set<std::string>& taken,
                         bool takes_name) {
  // The job's entry set aside by an earlier carry of the same outputs (one
  // whose merge failed and whose taking back could not finish) is there
  // already: it is not copied again.
  bool there_already = false;
  std::optional<std::string> aside = aside_name(from, to, p, !takes_name, taken, there_already);
  if (!aside) return refuse(path, "no free name beside it in your checkout");
  if (there_already) {
    p.act = Act::Keep;
    return;
  }
  p.act = Act::Aside;
  p.as = *aside;
  p.takes_name = takes_name;
  count_new(from, p, path, depth);
}

// Whether the checkout's entry `theirs` in `to` is the same file (the same
// bytes) or link (the same target) as the job's `p`; what can't be read is
// not the same.
bool same_entry(int from, int to, const Planned& p, const std::string& theirs) {
  Result<EntryInfo> there = os::entry_at(to, theirs);
  if (!there || there->kind != p.info.kind) return false;
  if (p.info.kind == EntryKind::Link) {
    Result<std::string> ours = os::read_link_at(from, p.name), its = os::read_link_at(to, theirs);
    return ours && its && *ours == *its;
  }
  if (p.info.kind != EntryKind::File || there->size != p.info.size) return false;
  Result<os::UniqueFd> ours = os::open_file_at(from, p.name), its = os::open_file_at(to, theirs);
  if (!ours || !its) return false;
  Result<bool> same = os::same_contents(ours->get(), its->get());
  return same && *same;
}

// The first free "<name>.~N~", its name cut short (on a character's edge)
// where the whole would be longer than a name may be there; with `match`, a
// "<name>.~N~" before it that holds the same as `p` (`there_already`).
std::optional<std::string> Surveyor::aside_name(int from, int to, const Planned& p, bool match,
                                                std::set<std::string>& taken, bool& there_already) const {
  for (int n = 1; n <= kMaxAside; ++n) {
    std::string mark = fmt::format(".~{}~", n);
    if (mark.size() >= room_.name_max) break;
    std::string aside = std::string(cut_name(p.name, room_.name_max - mark.size())) + mark;
    if (taken.contains(aside)) continue;
    if (to >= 0) {
      Result<EntryInfo> there = os::entry_at(to, aside);
      if (there && match && same_entry(from, to, p, aside)) {
        taken.insert(aside);
        there_already = true;
        return aside;
      }
      if (there || there.error_kind() != ErrorKind::NotFound) continue;
    }
    taken.insert(aside);
    return aside;
  }
  return std::nullopt;
}

std::string refusal(const std::vector<std::string>& refused) {
  return "some of its outputs can't be carried into your checkout, so nothing was merged: " +
         few_named(refused, kNamedAtMost);
}

using Did = CarryStep::Did;

// The survey's plan carried out. Every entry it makes and every swap is
// noted, so that a step that fails all the same (a full disk, the checkout
// changed meanwhile), or what follows the carry, can take back all it did.
class Carrier {
 public:
  explicit Carrier(CarriedOutputs& done) : done_(done) {}

  Status folder(int from, int to, const std::string& rel, const std::string& at, const std::vector<Planned>& plan);

 private:
  Status entry(int from, int to, const std::string& rel, const std::string& at, const Planned& p);
  Status write(int from, int to, const std::string& rel, const std::string& at, const Planned& p);
  void note(Did did, const std::string& at, const std::string& name, std::string other = {}) {
    done_.steps.push_back(CarryStep{did, at, name, std::move(other)});
  }

  CarriedOutputs& done_;
};

Status Carrier::folder(int from, int to, const std::string& rel, const std::string& at,
                       const std::vector<Planned>& plan) {
  for (const Planned& p : plan) {
    Status carried = entry(from, to, rel, at, p);
    // An error names the entry it happened at, once: a folder's error from
    // further down names itself already.
    if (!carried && carried.error().starts_with(shown(""))) return carried;
    if (!carried) return fail(shown(below(rel, p.name)) + ": " + carried.error(), carried.error_kind());
  }
  return {};
}

Status Carrier::entry(int from, int to, const std::string& rel, const std::string& at, const Planned& p) {
  switch (p.act) {
    case Act::Keep:
      return {};
    case Act::Into: {
      PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_dir_at(from, p.name));
      PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::open_dir_at(to, p.name));
      return folder(src.get(), dst.get(), below(rel, p.name), below(at, p.name), p.entries);
    }
    case Act::Place:
      return write(from, to, rel, at, p);
    case Act::Aside:
      break;
  }
  PELK_TRY(write(from, to, rel, at, p));
  if (!p.takes_name) return {};
  // The swap is one step, so the name never stands empty.
  Status swapped = os::exchange_at(to, p.name, p.as);
  if (swapped)
    note(Did::Swap, at, p.name, p.as);
  else
    os::log_error("carry outputs", "putting the newer " + shown(below(rel, p.name)) + " under its name",
                  swapped.failure());
  return {};
}

// The job's entry as the new entry p.as of `to`.
Status Carrier::write(int from, int to, const std::string& rel, const std::string& at, const Planned& p) {
  const EntryInfo& info = p.info;
  if (info.kind == EntryKind::Link) {
    PELK_ASSIGN_OR_RETURN(std::string target, os::read_link_at(from, p.name));
    PELK_TRY(os::make_link_at(target, to, p.as));
    note(Did::Entry, at, p.as);
    return {};
  }
  if (info.kind == EntryKind::Dir) {
    PELK_TRY(os::make_dir_at(to, p.as));
    note(Did::Folder, at, p.as);
    PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_dir_at(from, p.name));
    PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::open_dir_at(to, p.as));
    return folder(src.get(), dst.get(), below(rel, p.name), below(at, p.as), p.entries);
  }
  if (info.kind != EntryKind::File) return fail("not a regular file");
  PELK_ASSIGN_OR_RETURN(os::UniqueFd src, os::open_file_at(from, p.name));
  PELK_ASSIGN_OR_RETURN(os::UniqueFd dst, os::create_file_at(to, p.as, info.mode & 0777));
  note(Did::Entry, at, p.as);
  PELK_TRY(os::copy_contents(src.get(), dst.get()));
  PELK_TRY(os::set_modified(dst.get(), info.modified_ns));
  return dst.close();
}

// The checkout's .pelk/out when it is there, else none; whether .pelk is
// there; and what its file system allows (that of the nearest folder of it
// that is there).
struct Checkout {
  std::optional<os::UniqueFd> out;
  bool pelk_there = true;
  os::DirRoom room;
};

Result<Checkout> look_at_checkout(const std::string& repo) {
  Checkout seen;
  Result<os::UniqueFd> out = os::open_dir_below(repo, kOutFolder, false);
  std::optional<os::UniqueFd> nearest;
  if (out) {
    seen.out = std::move(*out);
  } else if (out.error_kind() != ErrorKind::NotFound) {
    return out.failure();
  } else {
    // Made by the carry: below the nearest folder that is there (its parent,
    // or the checkout's top).
    std::string_view out_folder = kOutFolder;
    std::string_view up;
    for (std::string_view tried : {out_folder.substr(0, out_folder.rfind('/')), std::string_view()}) {
      Result<os::UniqueFd> dir = os::open_dir_below(repo, tried, false);
      if (dir) {
        nearest = std::move(*dir);
        up = tried;
        break;
      }
      if (dir.error_kind() != ErrorKind::NotFound || tried.empty()) return dir.failure();
    }
    seen.pelk_there = !up.empty();
    if (Status can = os::can_write_dir(nearest->get()); !can)
      return fail(fmt::format("{} can't be written: {}", os::join(repo, up), can.error()));
  }
  PELK_ASSIGN_OR_RETURN(seen.room, os::room_at(seen.out ? seen.out->get() : nearest->get()));
  return seen;
}

// The steps of making the checkout's .pelk/out, as far as
// open_outputs_folder is about to make it. An ignore file it adds to a
// .pelk/out that had none is no step: it stays, as every job's start adds it.
void note_outputs_folder(const Checkout& checkout, std::vector<CarryStep>& steps) {
  if (checkout.out) return;
  std::string_view out_folder = kOutFolder;
  std::string_view pelk = out_folder.substr(0, out_folder.rfind('/'));
  if (!checkout.pelk_there) steps.push_back(CarryStep{Did::Folder, "", std::string(pelk), {}});
  steps.push_back(CarryStep{Did::OutFolder, std::string(pelk), std::string(out_folder.substr(pelk.size() + 1)), {}});
}

// Removes the .pelk/out the carry made, with its ignore file, once it holds
// nothing else: a job started meanwhile may have written there, and its
// folder stays ignored.
Status remove_made_outputs_folder(int parent, const std::string& name) {
  Result<os::UniqueFd> out = os::open_dir_at(parent, name);
  if (!out) return out.error_kind() == ErrorKind::NotFound ? Status() : Status(out.failure());
  PELK_ASSIGN_OR_RETURN(std::vector<std::string> names, os::list_dir_at(out->get()));
  if (names.size() > 1 || (names.size() == 1 && names[0] != kIgnoreName)) return fail("it holds other entries now");
  PELK_TRY(os::remove_file_at(out->get(), std::string(kIgnoreName)));
  return os::remove_dir_at(parent, name);
}

}  // namespace

Status take_back_carry(CarriedOutputs& carried) {
  std::vector<std::string> stays;
  // Names a swap that could not be undone left holding each other's entry:
  // removing one of them would remove the user's.
  std::set<std::pair<std::string, std::string>> swapped;
  for (auto it = carried.steps.rbegin(); it != carried.steps.rend(); ++it) {
    std::string path = to_valid_utf8(below(it->at, it->name));
    if (swapped.contains({it->at, it->name})) continue;  // named with its swap
    Result<os::UniqueFd> dir = os::open_dir_below(carried.repo, it->at, false);
    Status undone = dir ? Status() : Status(dir.failure());
    if (undone) {
      switch (it->did) {
        case Did::Entry:
          undone = os::remove_file_at(dir->get(), it->name);
          break;
        case Did::Folder:
          undone = os::remove_dir_at(dir->get(), it->name);
          break;
        case Did::OutFolder:
          undone = remove_made_outputs_folder(dir->get(), it->name);
          break;
        case Did::Swap:
          undone = os::exchange_at(dir->get(), it->name, it->other);
          break;
      }
    }
    if (undone) continue;
    os::log_error("carry outputs", "taking back " + path, undone.failure());
    if (it->did == Did::Swap) {
      swapped.insert({it->at, it->name});
      swapped.insert({it->at, it->other});
      path += " and " + to_valid_utf8(below(it->at, it->other));
    }
    stays.push_back(fmt::format("{} ({})", path, undone.error()));
  }
  carried.steps.clear();
  if (stays.empty()) return {};
  return fail("what it carried into your checkout couldn't all be taken back: " + few_named(stays, kNamedAtMost));
}

Status keep_outputs_off_branch(const Worktree& worktree, const std::string& message) {
  if (!os::is_dir(worktree.path)) return {};
  if (run_git({"diff", "--quiet", worktree.base, "HEAD", "--", kOutFolder}, worktree.path).ok) return {};
  GitResult reset = run_git({"reset", "-q", worktree.base, "--", kOutFolder}, worktree.path);
  if (!reset.ok) return fail("git couldn't keep its outputs out of the merge: " + trim(reset.text), ErrorKind::Git);
  WorktreeCommit done = commit_worktree(worktree, message);
  if (done.failure) return fail("git couldn't keep its outputs out of the merge: " + *done.failure, ErrorKind::Git);
  return {};
}

Result<CarriedOutputs> carry_outputs(const Worktree& worktree) {
  CarriedOutputs carried{worktree.repo, {}};
  Result<os::UniqueFd> from = os::open_dir_below(worktree.path, kOutFolder, false);
  if (!from) {
    // No outputs, or a link the job left there: what it points at is not in
    // the worktree and stays where it is.
    if (from.error_kind() != ErrorKind::NotFound)
      os::log_error("carry outputs", worktree.path + "/" + kOutFolder, from.failure());
    return carried;
  }
  // One the user may not search stays in the worktree as a whole.
  if (unsearchable(from->get())) {
    os::log_error("carry outputs", worktree.path + "/" + kOutFolder, fail("can't be searched", ErrorKind::Denied));
    return carried;
  }
  constexpr std::string_view cannot = "its outputs can't be carried into your checkout, so nothing was merged: ";
  // Everything is looked at, on both sides, before anything is written.
  Result<Checkout> checkout = look_at_checkout(worktree.repo);
  const os::DirRoom room = checkout ? checkout->room : os::DirRoom{};
  Survey found;
  std::vector<Planned> plan;
  Surveyor(found, room).folder(from->get(), checkout && checkout->out ? checkout->out->get() : -1, "", 0, plan);
  if (!found.refused.empty()) return fail(refusal(found.refused));
  if (!found.any) return carried;
  if (!checkout) return fail(std::string(cannot) + checkout.error());
  if (room.free_bytes && found.bytes > *room.free_bytes)
    return fail(fmt::format("{}there isn't room for them there: they take {} and {} is free", cannot,
                            size_text(found.bytes), size_text(*room.free_bytes)));
  if (room.free_entries && found.entries > *room.free_entries)
    return fail(fmt::format("{}there isn't room for them there: they make {} entries and {} more fit", cannot,
                            found.entries, *room.free_entries));

  // A step that fails all the same takes back what came before it.
  auto undone = [&carried](std::string text) {
    if (Status back = take_back_carry(carried); !back) text += "; " + back.error();
    return fail(text);
  };
  note_outputs_folder(*checkout, carried.steps);
  Result<os::UniqueFd> to = open_outputs_folder(worktree.repo);
  if (!to) return undone(std::string(cannot) + to.error());
  if (Status done = Carrier(carried).folder(from->get(), to->get(), "", kOutFolder, plan); !done)
    return undone("its outputs couldn't all be carried into your checkout, so nothing was merged: " + done.error());
  return carried;
}

}  // namespace pelk
