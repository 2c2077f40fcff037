// What the program needs of the operating system: files, folders, environment,
// known folders, program lookup, clocks and processes. Plain functions; the
// POSIX implementation is os/posix_*.cpp. Paths are UTF-8 text with "/" as the
// one separator.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace pelk::os {

// ---- files and folders -------------------------------------------------

// The whole file. Fails for a missing or unreadable file, and for anything that
// is not a regular file when `regular_only` is set. `max_bytes` caps the size:
// a larger file fails with "file too large" instead of being read.
Result<std::string> read_file(const std::string& path, std::size_t max_bytes = SIZE_MAX,
                              bool regular_only = false);

// Replaces the file's content: writes a temporary file beside it, flushes it
// and renames it over the target, so a reader never sees half a file.
Status write_file_atomic(const std::string& path, std::string_view data);

// Creates a new file that must not exist yet (O_EXCL, never through a link).
Status create_new_file(const std::string& path, std::string_view data);

// Appends to an existing file; never creates one.
Status append_file(const std::string& path, std::string_view data);

// Creates the folder and every missing parent.
Status create_dirs(const std::string& path);

// Asks for huge pages over the whole 2 MiB pages inside a buffer not yet
// touched; a hint only, never an error.
void advise_huge_pages(void* begin, std::size_t size);

enum class Kind { Missing, File, Dir, Other };
// Follows links. `exists` is true when the entry's attributes can be read.
Kind kind_of(const std::string& path);
bool exists(const std::string& path);
bool is_dir(const std::string& path);
bool is_file(const std::string& path);

// Names of the entries of a folder ("." and ".." left out), unsorted.
Result<std::vector<std::string>> list_dir(const std::string& path);

// Removes a file (not a folder); a missing file is success.
Status remove_file(const std::string& path);

// The canonical absolute form of an existing path (links resolved).
Result<std::string> canonical(const std::string& path);

// The current working folder.
Result<std::string> current_dir();

// Joins two path texts with exactly one "/" between them. An empty base gives
// `rest`; an absolute `rest` is appended all the same (no reset).
std::string join(std::string_view base, std::string_view rest);

// ---- environment ---------------------------------------------------------

std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// The whole environment as NAME=value texts.
std::vector<std::string> environ_list();

// ---- known folders -------------------------------------------------------

enum class KnownFolder { Home, RoamingAppData, LocalAppData };
// Home: $HOME when absolute, else the passwd entry. Roaming: $XDG_CONFIG_HOME
// when absolute, else ~/.config. Local: $XDG_DATA_HOME when absolute, else
// ~/.local/share. None when no home can be found.
std::optional<std::string> known_folder(KnownFolder which);

// ---- programs -------------------------------------------------------------

// The first executable regular file named `name` in the ":"-separated
// `search_path`; a name holding "/" is checked as it is. No extensions.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path);
// The same on the inherited PATH.
std::optional<std::string> find_program(std::string_view name);

// This program's own executable (readlink /proc/self/exe).
Result<std::string> self_exe();

// ---- clocks --------------------------------------------------------------

using Instant = std::chrono::steady_clock::time_point;
Instant monotonic_now();

// ---- processes -------------------------------------------------------------

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
  std::string program;            // a path, or a name looked up on `path_for_lookup`
  std::vector<std::string> args;  // argv[1..]
  std::string cwd;                // empty: inherit
  // Full environment as NAME=value; none: inherit ours.
  std::optional<std::vector<std::string>> env;
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Pipe;
  Stdio stderr_mode = Stdio::Pipe;
  bool new_session = true;  // own session and process group (setsid)
};

struct Child {
  int pid = -1;
  int stdout_fd = -1;  // read ends, close-on-exec, owned by the caller
  int stderr_fd = -1;
  int stdin_fd = -1;   // write end when stdin_mode is Pipe, close-on-exec, owned by the caller
};

// Starts a process with posix_spawn. Every descriptor of ours is close-on-exec,
// so the child inherits none but its three standard streams.
Result<Child> spawn_process(const SpawnOptions& opts);

// Starts a process and lets it go: no pipes, stdin and outputs /dev/null, own
// session; the child is reaped in the background.
Status spawn_detached(const SpawnOptions& opts);

// Waits until the process has exited, without reaping it (waitid WNOWAIT), and
// returns its exit code: the code, or 128 + signal. Then `reap` collects it.
Result<int> wait_exit_keep(int pid);
void reap(int pid);

// Runs a program to its end and captures both outputs.
struct Output {
  int code = -1;
  std::string out;
  std::string err;
};
Result<Output> run_capture(const SpawnOptions& opts);

// Ends a process and every descendant: SIGKILL to its process group, then to
// each descendant found in /proc. Never touches pid <= 1 or our own pid.
void kill_process_tree(int pid);

}  // namespace pelk::os
