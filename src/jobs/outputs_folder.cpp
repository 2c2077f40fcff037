/*
 * Opens the outputs folder below a root, making it when missing, and writes an ignore file into it
 * when it has none; ignore_outputs runs the same only for that file.
 */
#include "jobs/outputs_folder.hpp"

#include "jobs/worktree.hpp"
#include "os/log.hpp"

namespace pelk {

Result<os::UniqueFd> open_outputs_folder(const std::string& root) {
  PELK_ASSIGN_OR_RETURN(os::UniqueFd out, os::open_dir_below(root, kOutFolder, true));
  // An Exists failure means an ignore file is there already, and it is kept whatever it holds.
  Result<os::UniqueFd> made = os::create_file_at(out.get(), ".gitignore", 0644);
  if (made) {
    Status written = os::write_all(made->get(), kIgnoreAll);
    // A failed close counts as a failed write, so the half-written file is removed too.
    if (written) written = made->close();
    if (!written) {
      // Never an empty ignore file that would stand for a written one.
      os::log_if_failed("outputs", "removing a half-written .gitignore", os::remove_file_at(out.get(), ".gitignore"));
      return written.failure();
    }
  } else if (made.error_kind() != ErrorKind::Exists) {
    return made.failure();
  }
  return out;
}

void ignore_outputs(const std::string& root) {
  Result<os::UniqueFd> out = open_outputs_folder(root);
  // A NotFound failure is not logged.
  if (!out && out.error_kind() != ErrorKind::NotFound) os::log_error("outputs", root, out.failure());
}

}  // namespace pelk
