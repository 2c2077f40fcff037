// A merged job's outputs (its worktree's .pelk/out) go into the checkout's
// .pelk/out before the worktree is removed: every file of both trees stays,
// and nothing is written through a link of the checkout.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "jobs/job.hpp"

namespace pelk {

// What the job's branch changed under .pelk/out since its base (an agent that
// committed its outputs itself) is taken back out of the branch with one more
// commit, as "pelk" with the message; the files stay in the worktree for the
// carry. The merge then never writes into the checkout's .pelk/out, where git
// would replace an ignored file of the user's without a word. A worktree
// folder that is gone is left as it is. Fails with git's text.
Status keep_outputs_off_branch(const Worktree& worktree, const std::string& message);

// One step a carry took in the checkout: an entry (a file or link) or a
// folder it made, the checkout's .pelk/out made with its ignore file, or two
// entries it swapped. `at` is the folder it happened in, below the
// checkout's top.
struct CarryStep {
  enum class Did { Entry, Folder, OutFolder, Swap };
  Did did = Did::Entry;
  std::string at;
  std::string name;
  std::string other;  // Swap: the name swapped with
};

// What a carry wrote into the checkout, in the order it did it, so that what
// fails after it can take it back.
struct CarriedOutputs {
  std::string repo;  // the checkout's top
  std::vector<CarryStep> steps;
};

// Copies the worktree's .pelk/out into the checkout's (made when missing,
// with its ignore file), never following a link of either tree:
// - a folder on both sides is merged entry by entry;
// - two different files under one name are both kept: the newer one (by
//   modification time; the job's on a tie) under the name, the older one
//   beside it as "<name>.~N~", N the first number from 1 whose name is free
//   and taken by no other entry of the job's; where that name would be longer
//   than the checkout's file system allows, <name> is cut short on a
//   character's edge;
// - a file the same on both sides is left as it is;
// - any other clash (a link, a folder and a file, two links to different
//   places, something that is neither in the checkout) leaves the checkout's
//   entry alone and puts the job's beside it as "<name>.~N~"; so does an
//   ignore file the job made at the top, whatever its age.
// Copies keep their permission bits and modification times; links are copied
// as links. The worktree keeps its own files. Both trees are looked at before
// anything is written, and what stops the carry fails the call, naming the
// entries, with nothing written: an entry of the job's that cannot be carried
// (neither a file, a folder nor a link; unreadable; nested too deep; a name
// too long for the checkout), or in the checkout a folder that cannot be
// opened or written, a file that cannot be compared, no free name beside an
// entry, too little free space or too few free entries on its file system,
// a .pelk/out that cannot be reached without a link. A step that fails all
// the same is taken back with the rest (take_back_carry), and the failure
// says what could not be. A worktree without outputs (no .pelk/out, only its
// ignore file, or a link there) has nothing to carry and leaves the checkout
// alone. A folder of the job's that the user may not read or search (its
// .pelk/out itself too) is left out: git cannot remove it either, so it
// stays in the worktree. Returns the steps taken, the making of .pelk/out
// included.
Result<CarriedOutputs> carry_outputs(const Worktree& worktree);

// Takes back the carry's steps, the newest first: each entry it made is
// removed, each swap swapped back, each folder it made removed once empty
// (the .pelk/out it made once it holds only its ignore file), so the
// checkout holds what it held before; an ignore file the carry added to a
// .pelk/out that had none stays. Never removes what the carry did not make:
// a folder that holds something else now stays, and where a swap cannot be
// undone both of its entries stay. Fails naming what stays (and why); the
// steps are gone either way.
Status take_back_carry(CarriedOutputs& carried);

}  // namespace pelk
